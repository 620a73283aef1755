#pragma once

#include <QDialog>

class QPushButton;

// Icon, title, description, version, web-site link, rights notice, and the
// buttons "Open Manual" and "Close". Window-modal towards its parent, so a
// manual window opened from it still takes input.
class AboutWindow : public QDialog {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent = nullptr);
    // A manual window opened from here outlives the dialog.
    ~AboutWindow() override;

    QPushButton* manual_button = nullptr;
    QPushButton* close_button = nullptr;

public slots:
    void open_manual();
};
