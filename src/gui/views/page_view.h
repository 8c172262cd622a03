// The embedded browser of the notice and sponsor pages, as a port: the main
// window and the welcome window place its widget and drive it through these few
// operations (go to an address, tell when a load has finished, report the ready
// state and whether the loaded page holds an element). The build picks one
// implementation: Qt WebEngine (web_views.cpp) or a text browser that fetches
// the page itself (native_views.cpp) where WebEngine does not exist.
// Window thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace shelfwatch::gui {

class PageView : public QObject {
    Q_OBJECT

  public:
    // A view of the build's kind with its widget inside `parent`; both belong to
    // the widget tree (the view object is a child of its widget).
    static PageView* create(QWidget* parent);
    // What the build's views need before QApplication exists (the web engine
    // wants its environment and shared GL contexts; native views need nothing,
    // and leave OpenGL unloaded).
    static void prepareProcess();

    virtual QWidget* widget() const = 0;
    // Navigates; the load runs in the background and ends with loadFinished.
    virtual void setUrl(const QUrl& url) = 0;
    virtual QUrl url() const = 0;

    // The ready state of the loaded document (the classic numeric scale of
    // config::readyStateNumber) and whether it holds an element with this id,
    // handed to `answer` later on the window thread (never after the view is gone).
    using Inspection = std::function<void(double readyState, bool hasElement)>;
    virtual void inspect(const QString& elementId, Inspection answer) = 0;

  signals:
    // A navigation ended; false when no page arrived (the view then shows its
    // own error page, which holds no element of the publisher's).
    void loadFinished(bool ok);

  protected:
    using QObject::QObject;
};

}  // namespace shelfwatch::gui
