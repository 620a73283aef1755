#include "IsoIdentifierValidator.h"

#include <algorithm>

IsoIdentifierValidator::IsoIdentifierValidator(int max_length, QObject* parent)
    : QValidator(parent)
    , max_length_(max_length)
{
}

bool IsoIdentifierValidator::is_valid_char(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-'
        || u == u'_' || u == u' ';
}

QValidator::State IsoIdentifierValidator::validate(QString& input_str, int& /*pos*/) const
{
    // The cursor is never moved: upper-casing keeps every character in place.
    if (input_str.size() > max_length_)
        return Invalid;
    if (!std::all_of(input_str.cbegin(), input_str.cend(), is_valid_char))
        return Invalid;
    for (QChar& c : input_str) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return Acceptable;
}
