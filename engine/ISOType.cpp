#include "ISOType.h"

std::string_view ISOType::value() const
{
    switch (value_) {
    case Value::ISO9660:
        return "iso9660";
    case Value::JOLIET:
        return "joliet";
    case Value::ROCK_RIDGE:
        return "rock_ridge";
    case Value::UDF:
        return "udf";
    case Value::HYBRID:
        return "hybrid";
    }
    return {};
}

std::string ISOType::get_description(ISOType iso_type)
{
    switch (iso_type.value_) {
    case Value::ISO9660:
        return "Basic ISO9660 Format";
    case Value::JOLIET:
        return "Joliet Extension";
    case Value::ROCK_RIDGE:
        return "Rock Ridge Extension";
    case Value::UDF:
        return "Universal Disk Format";
    case Value::HYBRID:
        return "Hybrid Format (Multiple Formats Support)";
    }
    return "Unknown Format";
}
