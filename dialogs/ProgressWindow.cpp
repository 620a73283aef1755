#include "ProgressWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The integer the bar shows for a percentage: never 100 before the run says so.
int shown_value(double progress)
{
    if (progress < 100.0)
        return static_cast<int>(std::min(progress, 99.9));
    return 100; // also NaN, which compares false above
}
} // namespace

ProgressWindow::ProgressWindow(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setFixedSize(480, 160);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);

    progress_bar = new QProgressBar(this);
    progress_bar->setRange(0, 100);
    layout->addWidget(progress_bar);

    operation_label = new QLabel(QStringLiteral("Preparing..."), this);
    operation_label->setAlignment(Qt::AlignLeft);
    operation_label->setWordWrap(true);
    operation_label->setMinimumHeight(40);
    layout->addWidget(operation_label);

    layout->addStretch(1);

    auto* button_layout = new QHBoxLayout();
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_button->setFixedWidth(80);
    // Not the default button: a stray Return must not end a long run.
    cancel_button->setAutoDefault(false);
    connect(cancel_button, &QPushButton::clicked, this, &ProgressWindow::_on_cancel_clicked);
    button_layout->addStretch();
    button_layout->addWidget(cancel_button);
    layout->addLayout(button_layout);

    connect(this, &ProgressWindow::progress_updated, this, &ProgressWindow::_on_progress_update);
    connect(this, &ProgressWindow::operation_completed, this, &QDialog::accept);
    connect(this, &ProgressWindow::operation_failed, this, &ProgressWindow::_on_operation_failed);
}

void ProgressWindow::start()
{
    progress_bar->setValue(0);
    if (!ended_)
        show();
}

int ProgressWindow::exec()
{
    // A run that already ended (say, it failed before the command got here)
    // must not leave an application-modal window up with nothing to close it.
    if (ended_)
        return result();
    return QDialog::exec();
}

void ProgressWindow::done(int result)
{
    // The first ending counts; a completion that trails a failure or a cancel
    // neither changes the result nor reports a second time.
    if (ended_)
        return;
    ended_ = true;
    QDialog::done(result);
}

void ProgressWindow::_on_progress_update(double progress, const QString& message)
{
    progress_bar->setValue(shown_value(progress));
    operation_label->setText(message);
}

void ProgressWindow::_on_cancel_clicked()
{
    // A slot on operation_cancelled may spin an event loop; never report twice.
    if (cancel_reported_ || ended_)
        return;
    cancel_reported_ = true;
    cancel_button->setEnabled(false);
    emit operation_cancelled();
    reject();
}

void ProgressWindow::_on_operation_failed(const QString& /*error_message*/)
{
    reject();
}

void ProgressWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        _on_cancel_clicked();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    // A close request (the window system's, or close()) while the run is on
    // stops the run like Cancel does: the window must not vanish with the
    // worker still going and nobody told. accept/reject send no close event.
    if (isVisible() && !ended_) {
        _on_cancel_clicked();
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}
