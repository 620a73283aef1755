#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "SaveTreeNode.h"

// The entries read from an opened image that a save writes under other names: those whose name no
// name space the saved image keeps holds whole. Rock Ridge keeps every name; UDF cuts names past
// 254 Latin-1 characters (127 beyond); Joliet cuts them past 64 UTF-16 units and replaces
// \ * : ; ?; plain ISO 9660 maps every name to A-Z 0-9 _ within 30 characters. The names are made
// as the save makes them, entry by entry in the same order, so numbered and generated names
// (A_B_01.TXT, FILE000.BIN) come out as the saved image holds them.
class RenamedEntries {
public:
    struct Kept {
        bool rock_ridge = false;
        bool joliet = false;
        bool udf = false;
    };
    static constexpr std::size_t named_at_most = 5;

    // Names the first `named` of them (a check of the saved image wants them all).
    RenamedEntries(const SaveTreeNode& tree, Kept kept, std::size_t named = named_at_most);

    std::size_t count() const { return count_; }
    // The first `named` of them: {the path as shown, the path the saved image shows}.
    const std::vector<std::pair<std::string, std::string>>& first() const { return first_; }
    // The name spaces the saved image writes ("ISO 9660", "Joliet", "UDF").
    const std::vector<std::string>& written() const { return written_; }

private:
    std::size_t count_ = 0;
    std::vector<std::pair<std::string, std::string>> first_;
    std::vector<std::string> written_;
};
