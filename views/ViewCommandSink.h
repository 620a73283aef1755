#pragma once

// What the views call on the command handler of their window. The views know
// only this interface, so the dependency runs one way: the main window's
// handler implements it, the views never include the main window.
class ViewCommandSink {
public:
    virtual ~ViewCommandSink() = default;
    // The unsaved-changes mark; the views only ever pass true (after a drop
    // that added something, after their own Delete-key removal).
    virtual void set_changes_state(bool has_changes) = 0;
};
