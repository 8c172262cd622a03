// The window shown once, on the program's first run: a greeting, a few lines
// about the program and its author, the sponsor page in a small browser, a
// sponsor button that opens the sponsorship listing in the user's browser and
// "关闭窗口". It has no caption bar; the button or Escape
// closes it. Window thread only.
#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QPushButton;

namespace shelfwatch::gui {

class PageView;

class WelcomeWindow final : public QDialog {
    Q_OBJECT

  public:
    // The contact address in the fourth line of the text.
    static constexpr const char* kContactAddress = "shelfwatch@example.com";

    // `sponsorPage`: the page its browser shows. Without a page view (`withBrowser`
    // false) a blank frame stands there.
    explicit WelcomeWindow(const QUrl& sponsorPage, QWidget* parent = nullptr, bool withBrowser = true);

    // What "点此赞助" opens in the user's default browser (nothing while empty).
    void setSponsorListing(const QUrl& listing) { m_listing = listing; }
    const QUrl& sponsorListing() const { return m_listing; }

    // The five lines of the text label, as the label shows them.
    static QString welcomeText();

    QLabel* titleLabel() const { return m_title; }
    QLabel* textLabel() const { return m_text; }
    QPushButton* sponsorButton() const { return m_sponsor; }
    QPushButton* closeButton() const { return m_close; }
    PageView* sponsorView() const { return m_view; }

  private:
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_sponsor = nullptr;
    QPushButton* m_close = nullptr;
    PageView* m_view = nullptr;
    QUrl m_listing;
};

}  // namespace shelfwatch::gui
