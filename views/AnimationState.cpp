/*
 * Turns a hover animation into its fixed English word; a value outside the three enumerators falls
 * through to a null string.
 */
#include "AnimationState.h"

QString animation_state_text(AnimationState state)
{
    switch (state) {
    case AnimationState::NONE:
        return QStringLiteral("None");
    case AnimationState::SCALE:
        return QStringLiteral("Scale");
    case AnimationState::PULSE:
        return QStringLiteral("Pulse");
    }
    return QString();
}
