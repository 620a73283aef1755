#include "isolib/Record.h"

#include "isolib/DirectoryRecord.h"
#include "isolib/UDFFileEntry.h"

namespace isolib {

bool Record::is_dot() const { return dr && dr->is_dot(); }
bool Record::is_dotdot() const { return dr && dr->is_dotdot(); }
bool Record::is_dir() const { return dr ? dr->is_dir() : (udf && udf->is_dir()); }
bool Record::is_file() const { return dr ? dr->is_file() : (udf && udf->is_file()); }
bool Record::is_symlink() const { return dr ? dr->is_symlink() : (udf && udf->is_symlink()); }

std::string Record::file_identifier() const
{
    if (dr)
        return dr->file_identifier();
    if (udf)
        return udf->file_identifier();
    return {};
}

std::optional<std::string> Record::file_ident_encoding() const
{
    if (udf && udf->file_ident)
        return udf->file_ident->encoding;
    return std::nullopt;
}

const RockRidge* Record::rock_ridge() const { return dr ? dr->rock_ridge.get() : nullptr; }

uint64_t Record::get_data_length() const
{
    if (udf)
        return udf->get_data_length();
    if (!dr)
        return 0;
    uint64_t total = 0;
    int guard = 0;
    for (const DirectoryRecord* r = dr; r && guard < 1 << 20; r = r->data_continuation(), ++guard)
        total += r->get_data_length();
    return total;
}

}  // namespace isolib
