#pragma once

// Registers every record that crosses threads with Qt's meta-type system.
// Idempotent; every worker constructor calls it, so queued connections made
// after a worker exists can always copy its records.
void register_worker_meta_types();
