#pragma once

#include "IsoIdentifierValidator.h"

// The publisher identifier field holds 127 characters (the on-disc field has 128).
class IsoPublisherValidator : public IsoIdentifierValidator {
    Q_OBJECT

public:
    static constexpr int MAX_LENGTH = 127;

    explicit IsoPublisherValidator(QObject* parent = nullptr)
        : IsoIdentifierValidator(MAX_LENGTH, parent)
    {
    }
};
