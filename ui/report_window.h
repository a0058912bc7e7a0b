// The report window: one time-stamped line per step of every run, docked
// under the main window. It collects lines whether it is shown or not; while
// hidden they wait outside the text box, so that a screen reader is not
// told of text nobody can see.
#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace zorvik::ui {

class ReportWindow : public QWidget {
 public:
  explicit ReportWindow(QWidget* mainWindow);

  void add(const QString& text);  // appends "hh-nn-ss -> text"
  void clear();
  QStringList lines() const;

  // Puts the window directly under the main window, as wide as it is.
  void dockUnder(const QWidget* mainWindow);
  // After a move of the main window: back under it, size untouched.
  void followMove(const QWidget* mainWindow);

 protected:
  // The program never hides it, and the user cannot close it: it has no
  // close box, and a close asked of the window system (a shortcut, the
  // task bar's menu) is refused as well. It goes with the main window.
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  // Tab and Ctrl+Tab go back to the main window: the text box alone would
  // keep the focus for ever.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void append(const QString& text);
  void showWaiting();

  QPlainTextEdit* reportView_;
  QStringList waiting_;  // lines added while hidden, oldest first
};

}  // namespace zorvik::ui
