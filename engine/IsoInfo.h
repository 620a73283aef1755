#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// One value of the image information record: a text, a flag or a number.
using IsoValue = std::variant<std::string, bool, std::int64_t>;
// Any key/value record handed to ISOHandler::set_iso_info, in its own key order.
using IsoInfoUpdate = std::vector<std::pair<std::string, IsoValue>>;

// The image information record. The twelve keys are fixed and keep the order
// of `keys()`; keys merged in beyond them are kept in `extra`, in arrival order.
struct IsoInfo {
    std::string volume_identifier;
    std::string publisher_identifier;
    bool has_iso9660 = true;
    bool has_joliet = false;
    bool has_udf = false;
    bool has_rock_ridge = false;
    std::string system_identifier;
    std::string volume_set_identifier;
    std::string preparer_identifier;
    std::string application_identifier;
    std::int64_t space_size = 0;
    std::int64_t logical_block_size = 2048;

    IsoInfoUpdate extra;

    static constexpr std::array<std::string_view, 12> keys()
    {
        return {"volume_identifier",
                "publisher_identifier",
                "has_iso9660",
                "has_joliet",
                "has_udf",
                "has_rock_ridge",
                "system_identifier",
                "volume_set_identifier",
                "preparer_identifier",
                "application_identifier",
                "space_size",
                "logical_block_size"};
    }

    // Every key and value in record order: the twelve, then `extra`.
    IsoInfoUpdate items() const;
    // The value under `key`, or nothing when the record has no such key.
    std::optional<IsoValue> get(std::string_view key) const;
    // Sets a key: a fixed key takes the value in place (std::invalid_argument when
    // the value's kind does not fit the key), any other key goes to `extra`.
    void set(std::string_view key, const IsoValue& value);
    // Every key of `update`, in its order, through `set`.
    void merge(const IsoInfoUpdate& update);

    friend bool operator==(const IsoInfo&, const IsoInfo&) = default;
};
