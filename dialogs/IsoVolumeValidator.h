#pragma once

#include "IsoIdentifierValidator.h"

// The volume identifier field holds 31 characters (the on-disc field has 32).
class IsoVolumeValidator : public IsoIdentifierValidator {
    Q_OBJECT

public:
    static constexpr int MAX_LENGTH = 31;

    explicit IsoVolumeValidator(QObject* parent = nullptr)
        : IsoIdentifierValidator(MAX_LENGTH, parent)
    {
    }
};
