#include "IsoInfoWindow.h"

#include "IsoPublisherValidator.h"
#include "IsoVolumeValidator.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {
QLineEdit* make_identifier_edit(QWidget* parent, QValidator* validator, int max_length, const QString& tip)
{
    auto* edit = new QLineEdit(parent);
    edit->setFixedWidth(220);
    edit->setValidator(validator);
    edit->setMaxLength(max_length);
    edit->setToolTip(tip);
    return edit;
}
} // namespace

IsoInfoWindow::IsoInfoWindow()
    : QMainWindow(nullptr)
{
    setWindowTitle(QStringLiteral("ISO Properties"));
    setFixedSize(450, 350);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    auto* central_widget = new QWidget(this);
    setCentralWidget(central_widget);
    auto* main_layout = new QVBoxLayout(central_widget);

    auto* volume_layout = new QHBoxLayout();
    volume_layout->setSpacing(10);
    volume_label = new QLabel(QStringLiteral("Volume Identifier:"), central_widget);
    volume_edit = make_identifier_edit(central_widget, new IsoVolumeValidator(this), IsoVolumeValidator::MAX_LENGTH,
        QStringLiteral("Maximum 31 characters\n"
                       "Allowed characters: A-Z, 0-9, hyphen(-), underscore(_) and space"));
    volume_layout->addWidget(volume_label);
    volume_layout->addWidget(volume_edit);
    main_layout->addLayout(volume_layout);

    auto* publisher_layout = new QHBoxLayout();
    publisher_layout->setSpacing(10);
    publisher_label = new QLabel(QStringLiteral("Publisher Identifier:"), central_widget);
    publisher_edit = make_identifier_edit(central_widget, new IsoPublisherValidator(this),
        IsoPublisherValidator::MAX_LENGTH,
        QStringLiteral("Maximum 127 characters\n"
                       "Allowed characters: A-Z, 0-9, hyphen(-), underscore(_) and space"));
    publisher_layout->addWidget(publisher_label);
    publisher_layout->addWidget(publisher_edit);
    main_layout->addLayout(publisher_layout);

    connect(volume_edit, &QLineEdit::textChanged, this, &IsoInfoWindow::_handle_text_change);
    connect(publisher_edit, &QLineEdit::textChanged, this, &IsoInfoWindow::_handle_text_change);

    main_layout->setSpacing(15);
    main_layout->setContentsMargins(20, 20, 20, 20);
    main_layout->addSpacing(20);
    auto* separator = new QFrame(central_widget);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    main_layout->addWidget(separator);
    main_layout->addSpacing(10);

    formats_group = new QGroupBox(QStringLiteral("ISO Format Support"), central_widget);
    formats_group->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
    main_layout->addWidget(formats_group);
    auto* checkbox_layout = new QGridLayout();
    checkbox_layout->setSpacing(15);
    checkbox_layout->setContentsMargins(15, 15, 15, 15);

    iso9660_cb = new QCheckBox(QStringLiteral("ISO9660 (Basic)"), formats_group);
    iso9660_cb->setChecked(true);
    iso9660_cb->setEnabled(false);
    iso9660_cb->setStyleSheet(QStringLiteral("QCheckBox { color: gray; }"));
    iso9660_cb->setToolTip(QStringLiteral("ISO9660 Level 3 format (required)\n\n"
                                          "Provides basic compatibility with all systems\n"
                                          "Limitations:\n"
                                          "- 31 character filename limit\n"
                                          "- ASCII characters only\n"
                                          "- 8 directory levels maximum"));
    checkbox_layout->addWidget(iso9660_cb, 0, 0);

    joliet_cb = new QCheckBox(QStringLiteral("Joliet Extensions"), formats_group);
    joliet_cb->setToolTip(QStringLiteral("Microsoft Joliet Extensions\n\n"
                                         "Adds support for:\n"
                                         "- Long filenames (64 characters)\n"
                                         "- Unicode characters\n"
                                         "- Better Windows compatibility"));
    checkbox_layout->addWidget(joliet_cb, 0, 1);

    udf_cb = new QCheckBox(QStringLiteral("UDF Support"), formats_group);
    udf_cb->setToolTip(QStringLiteral("Universal Disk Format\n\n"
                                      "Adds support for:\n"
                                      "- Files larger than 4GB\n"
                                      "- Modern operating systems\n"
                                      "- Better cross-platform compatibility"));
    checkbox_layout->addWidget(udf_cb, 1, 0);

    rock_ridge_cb = new QCheckBox(QStringLiteral("Rock Ridge Extensions"), formats_group);
    rock_ridge_cb->setToolTip(QStringLiteral("UNIX Rock Ridge Extensions\n\n"
                                             "Adds support for:\n"
                                             "- UNIX file permissions\n"
                                             "- Symbolic links\n"
                                             "- Deep directory structures"));
    checkbox_layout->addWidget(rock_ridge_cb, 1, 1);
    formats_group->setLayout(checkbox_layout);

    auto* button_layout = new QHBoxLayout();
    button_layout->addStretch(0);
    ok_button = new QPushButton(QStringLiteral("Apply"), central_widget);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), central_widget);
    button_layout->addWidget(ok_button);
    button_layout->addWidget(cancel_button);
    main_layout->addStretch(0);
    main_layout->addLayout(button_layout);

    ok_button->setDefault(true);
    ok_button->setAutoDefault(true);
    connect(cancel_button, &QPushButton::clicked, this, &QWidget::close);
}

void IsoInfoWindow::_handle_text_change(const QString& text)
{
    // Serves both edits. A preset set by the program bypasses the validator's
    // refusal, so capitals are enforced here as well, without moving the cursor.
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (edit == nullptr)
        return;
    const int cursor = edit->cursorPosition();
    edit->setText(text.toUpper());
    edit->setCursorPosition(cursor);
}

void IsoInfoWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ok_button->click();
        return;
    case Qt::Key_Escape:
        cancel_button->click();
        return;
    default:
        QMainWindow::keyPressEvent(event);
    }
}

void IsoInfoWindow::_show_warning(const QString& title, const QString& message)
{
    QMessageBox::warning(this, title, message);
}

void IsoInfoWindow::_show_invalid_input_warning()
{
    _show_warning(QStringLiteral("Invalid Input"),
        QStringLiteral("Identifiers may only contain the letters A-Z, the digits 0-9, "
                       "hyphen(-), underscore(_) and space."));
}

void IsoInfoWindow::_show_format_selection_warning()
{
    _show_warning(QStringLiteral("Format Selection"),
        QStringLiteral("ISO9660 is always included. Choose any of Joliet, UDF and Rock Ridge in addition."));
}
