#pragma once

#include <QString>

// The hover animations of the animated buttons.
enum class AnimationState { NONE, SCALE, PULSE };

// "None", "Scale", "Pulse".
QString animation_state_text(AnimationState state);
