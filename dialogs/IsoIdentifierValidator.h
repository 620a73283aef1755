#pragma once

#include <QValidator>

// Shared rule of the volume and publisher identifier fields: at most
// `max_length` characters from A-Z, a-z, 0-9, "-", "_" and the space. An
// acceptable text comes back in capitals; anything else is refused as it is.
// There is no half-valid state, so Intermediate is never returned.
class IsoIdentifierValidator : public QValidator {
    Q_OBJECT

public:
    explicit IsoIdentifierValidator(int max_length, QObject* parent = nullptr);

    State validate(QString& input_str, int& pos) const override;

    int max_length() const { return max_length_; }

    static bool is_valid_char(QChar c);

private:
    int max_length_;
};
