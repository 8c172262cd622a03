#include "gui/welcome_window.h"

#include "gui/views/page_view.h"

#include <QDesktopServices>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace shelfwatch::gui {

WelcomeWindow::WelcomeWindow(const QUrl& sponsorPage, QWidget* parent, bool withBrowser)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("welcomeDialog"));
    setModal(true);
    setFixedSize(418, 289);
    move(50, 50);

    m_title = new QLabel(QStringLiteral("欢迎使用Shelfwatch！"), this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = font();
    titleFont.setPixelSize(19);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setGeometry(0, 8, 392, 32);

    m_text = new QLabel(welcomeText(), this);
    m_text->setObjectName(QStringLiteral("welcomeTextLabel"));
    QFont textFont = font();
    textFont.setFamilies(
        {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC")});
    textFont.setPixelSize(12);
    m_text->setFont(textFont);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setGeometry(9, 38, 399, 130);

    m_sponsor = new QPushButton(QStringLiteral("点此赞助"), this);
    m_sponsor->setObjectName(QStringLiteral("sponsorPushButton"));
    m_sponsor->setGeometry(304, 112, 72, 24);
    m_sponsor->setAutoDefault(false);

    QWidget* browser = nullptr;
    if (withBrowser) {
        m_view = PageView::create(this);
        m_view->setUrl(sponsorPage);
        browser = m_view->widget();
    } else {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::StyledPanel);
        browser = frame;
    }
    browser->setObjectName(QStringLiteral("sponsorWebEngineView"));
    browser->setGeometry(8, 145, 395, 77);

    m_close = new QPushButton(QStringLiteral("关闭窗口"), this);
    m_close->setObjectName(QStringLiteral("closePushButton"));
    m_close->setGeometry(73, 229, 256, 24);
    m_close->setAutoDefault(false);

    // The outcome is not looked at: a browser that cannot be started leaves
    // the window as it is.
    connect(m_sponsor, &QPushButton::clicked, this, [this] {
        if (m_listing.isValid()) QDesktopServices::openUrl(m_listing);
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

QString WelcomeWindow::welcomeText() {
    return QStringList{
        QString(),
        QStringLiteral("如果需要依据您的意愿进行二次开发，请联系作者。"),
        QStringLiteral("软件的发展，离不开您的支持。所以恳请您在使用前或者使用一段时间后，略微赞助作者。"
                       "（软件窗口中有赞助按钮。）"),
        QStringLiteral("邮箱与支付宝  ") + QString::fromLatin1(kContactAddress),
        QStringLiteral(" (本窗口只会在第一次使用出现)"),
    }
        .join(QLatin1Char('\n'));
}

}  // namespace shelfwatch::gui
