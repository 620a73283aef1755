#pragma once

#include <QDialog>
#include <QString>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;

// The modal window every long operation shows while its worker runs: a bar,
// one status text and Cancel. It knows nothing of workers; the commands wire
// its four signals. Every dismissal by the user (Cancel, Escape, a close
// request) reports operation_cancelled exactly once, before the window
// closes; accept/reject by the program report nothing.
class ProgressWindow : public QDialog {
    Q_OBJECT

public:
    explicit ProgressWindow(const QString& title, QWidget* parent = nullptr);

    // Resets the bar and shows the window without blocking.
    void start();

    // A window serves one run: once ended, it is not shown again.
    int exec() override;
    void done(int result) override;

    QProgressBar* progress_bar = nullptr;
    QLabel* operation_label = nullptr;
    QPushButton* cancel_button = nullptr;

signals:
    void progress_updated(double progress, const QString& message);
    void operation_completed();
    void operation_failed(const QString& error_message);
    void operation_cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void _on_progress_update(double progress, const QString& message);
    void _on_cancel_clicked();
    void _on_operation_failed(const QString& error_message);

private:
    bool ended_ = false;
    bool cancel_reported_ = false;
};
