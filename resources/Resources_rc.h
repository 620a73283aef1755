#pragma once

// Registers the compiled-in resources (":/icons/main_icon") with Qt. Safe to
// call more than once: Qt keeps one registration.
void load_resources_rc();
