#include "IsoInfo.h"

#include <stdexcept>

namespace {

template <typename T>
void assign(T& field, std::string_view key, const IsoValue& value)
{
    if (const T* v = std::get_if<T>(&value)) {
        field = *v;
        return;
    }
    throw std::invalid_argument("Wrong kind of value for image information key " + std::string(key));
}

} // namespace

IsoInfoUpdate IsoInfo::items() const
{
    IsoInfoUpdate out{
        {"volume_identifier", volume_identifier},
        {"publisher_identifier", publisher_identifier},
        {"has_iso9660", has_iso9660},
        {"has_joliet", has_joliet},
        {"has_udf", has_udf},
        {"has_rock_ridge", has_rock_ridge},
        {"system_identifier", system_identifier},
        {"volume_set_identifier", volume_set_identifier},
        {"preparer_identifier", preparer_identifier},
        {"application_identifier", application_identifier},
        {"space_size", space_size},
        {"logical_block_size", logical_block_size},
    };
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

std::optional<IsoValue> IsoInfo::get(std::string_view key) const
{
    for (const auto& [k, v] : items())
        if (k == key)
            return v;
    return std::nullopt;
}

void IsoInfo::set(std::string_view key, const IsoValue& value)
{
    if (key == "volume_identifier")
        return assign(volume_identifier, key, value);
    if (key == "publisher_identifier")
        return assign(publisher_identifier, key, value);
    if (key == "has_iso9660")
        return assign(has_iso9660, key, value);
    if (key == "has_joliet")
        return assign(has_joliet, key, value);
    if (key == "has_udf")
        return assign(has_udf, key, value);
    if (key == "has_rock_ridge")
        return assign(has_rock_ridge, key, value);
    if (key == "system_identifier")
        return assign(system_identifier, key, value);
    if (key == "volume_set_identifier")
        return assign(volume_set_identifier, key, value);
    if (key == "preparer_identifier")
        return assign(preparer_identifier, key, value);
    if (key == "application_identifier")
        return assign(application_identifier, key, value);
    if (key == "space_size")
        return assign(space_size, key, value);
    if (key == "logical_block_size")
        return assign(logical_block_size, key, value);
    for (auto& [k, v] : extra) {
        if (k == key) {
            v = value;
            return;
        }
    }
    extra.emplace_back(std::string(key), value);
}

void IsoInfo::merge(const IsoInfoUpdate& update)
{
    for (const auto& [k, v] : update)
        set(k, v);
}
