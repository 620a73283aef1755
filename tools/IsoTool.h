#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class ISOHandler;

// isotool build | list | extract | copy | info: the engine's own paths, without the user interface.
class IsoTool {
public:
    // `out` receives the results; log lines and errors go elsewhere.
    explicit IsoTool(std::FILE* out);
    ~IsoTool();

    // Returns the exit status: 0 on success, 1 after a one-line message on standard error.
    int run(const std::vector<std::string>& args);

private:
    int build(const std::vector<std::string>& args);
    int list(const std::vector<std::string>& args);
    int extract(const std::vector<std::string>& args);
    int info(const std::vector<std::string>& args);
    int copy(const std::vector<std::string>& args);

    std::FILE* out_;
    // The listed image stays open until the tool goes, so that a process that ends right after
    // may leave its many records to the system instead of freeing them one by one.
    std::unique_ptr<ISOHandler> listed_;
};
