#include "AboutWindow.h"

#include "HelpWindow.h"
#include "Logger.h"
#include "Predefined.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

#include <exception>

#if defined(TV_HAVE_RESOURCES)
#include "Resources_rc.h"
#endif

namespace {
Logger& logger()
{
    static Logger& instance = get_logger("AboutWindow");
    return instance;
}

QString qstr(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const char* const desc_text =
    "Tessel Vantor provides comprehensive support for multiple ISO standards, ensuring maximum "
    "compatibility and flexibility for both personal and enterprise use. \n";
} // namespace

AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent)
{
#if defined(TV_HAVE_RESOURCES)
    load_resources_rc(); // so that ":/icons/main_icon" resolves
#endif
    setWindowTitle(QStringLiteral("About Tessel Vantor"));
    setFixedSize(500, 260);
    setWindowModality(Qt::WindowModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(10, 10, 10, 10);

    auto* top_grid = new QGridLayout();
    top_grid->setContentsMargins(0, 0, 0, 0);
    top_grid->setHorizontalSpacing(10);

    auto* icon_label = new QLabel(this);
    icon_label->setPixmap(QIcon(QStringLiteral(":/icons/main_icon")).pixmap(64, 64));
    icon_label->setFixedSize(64, 64);
    top_grid->addWidget(icon_label, 0, 0, 2, 1);

    auto* title_label = new QLabel(QStringLiteral("Professional ISO Image Creation and Editing Tool"), this);
    QFont title_font;
    title_font.setBold(true);
    title_font.setPointSize(10);
    title_label->setFont(title_font);
    title_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    top_grid->addWidget(title_label, 0, 1);

    auto* desc_label = new QLabel(QString::fromUtf8(desc_text), this);
    desc_label->setWordWrap(true);
    desc_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    top_grid->addWidget(desc_label, 1, 1);

    top_grid->setColumnStretch(1, 1);
    main_layout->addLayout(top_grid);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    main_layout->addWidget(separator);

    auto* link_layout = new QVBoxLayout();

    auto* version_info = new QLabel(QStringLiteral("Version: ") + qstr(VERSION), this);
    main_layout->addWidget(version_info);

    auto* website_label = new QLabel(
        QStringLiteral("\n<a href=\"") + qstr(WEBSITE_WITH_PARAM) + QStringLiteral("\">") + qstr(WEBSITE)
            + QStringLiteral("</a>"),
        this);
    website_label->setOpenExternalLinks(true);
    website_label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    link_layout->addWidget(website_label);
    main_layout->addLayout(link_layout);

    auto* copyright_info = new QLabel(qstr(COPYRIGHT), this);
    main_layout->addWidget(copyright_info);

    main_layout->addStretch();

    auto* button_layout = new QHBoxLayout();
    manual_button = new QPushButton(QStringLiteral("Open Manual"), this);
    close_button = new QPushButton(QStringLiteral("Close"), this);
    button_layout->addWidget(manual_button);
    button_layout->addStretch();
    button_layout->addWidget(close_button);
    main_layout->addLayout(button_layout);

    connect(manual_button, &QPushButton::clicked, this, &AboutWindow::open_manual);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
}

AboutWindow::~AboutWindow()
{
    HelpWindow::release_from(this);
}

void AboutWindow::open_manual()
{
    try {
        HelpWindow* window = HelpWindow::get_instance(this);
        window->show();
    } catch (const std::exception& error) {
        const QString text = QStringLiteral("Open Manual failed: ") + QString::fromUtf8(error.what());
        logger().error(text.toStdString());
        QMessageBox::warning(this, QStringLiteral("Warning"), text);
    }
}
