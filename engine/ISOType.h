#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The formats an image carries: the ISO 9660 base and the extensions written
// beside it. A format set is a std::vector<ISOType>; only membership counts.
// Members compare equal only to themselves, never to their value texts.
class ISOType {
public:
    enum class Value : std::uint8_t { ISO9660, JOLIET, ROCK_RIDGE, UDF, HYBRID };

    static const ISOType ISO9660;
    static const ISOType JOLIET;
    static const ISOType ROCK_RIDGE;
    static const ISOType UDF;
    static const ISOType HYBRID;

    constexpr explicit ISOType(Value v) : value_(v) {}

    constexpr Value kind() const { return value_; }
    // "iso9660", "joliet", "rock_ridge", "udf", "hybrid"
    std::string_view value() const;

    friend constexpr bool operator==(ISOType a, ISOType b) { return a.value_ == b.value_; }

    // Display text of a member; "Unknown Format" for anything that is not one.
    static std::string get_description(ISOType iso_type);
    template <typename T>
    static std::string get_description(const T&)
    {
        return "Unknown Format";
    }
    static std::string get_description() { return "Unknown Format"; }

private:
    Value value_;
};

inline constexpr ISOType ISOType::ISO9660{ISOType::Value::ISO9660};
inline constexpr ISOType ISOType::JOLIET{ISOType::Value::JOLIET};
inline constexpr ISOType ISOType::ROCK_RIDGE{ISOType::Value::ROCK_RIDGE};
inline constexpr ISOType ISOType::UDF{ISOType::Value::UDF};
inline constexpr ISOType ISOType::HYBRID{ISOType::Value::HYBRID};
