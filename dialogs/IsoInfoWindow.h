#pragma once

#include <QMainWindow>
#include <QString>

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The ISO properties window: volume and publisher identifiers and the
// extensions to write. It only collects input; the New and Properties
// commands preset the fields, connect Apply, set the modality and show it.
class IsoInfoWindow : public QMainWindow {
    Q_OBJECT

public:
    IsoInfoWindow();

    QLabel* volume_label = nullptr;
    QLineEdit* volume_edit = nullptr;
    QLabel* publisher_label = nullptr;
    QLineEdit* publisher_edit = nullptr;
    QGroupBox* formats_group = nullptr;
    QCheckBox* iso9660_cb = nullptr;
    QCheckBox* joliet_cb = nullptr;
    QCheckBox* udf_cb = nullptr;
    QCheckBox* rock_ridge_cb = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

    void _show_warning(const QString& title, const QString& message);
    void _show_invalid_input_warning();
    void _show_format_selection_warning();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void _handle_text_change(const QString& text);
};
