/*
 * Lets a test act on a modal dialog although the call that opened it blocks: a repeating timer,
 * served by the dialog's own event loop, looks for the active modal widget and hands it to the
 * action. The poll therefore has to be armed before the dialog opens. answer_dialogs chains such
 * polls, one per remaining answer, each arming its successor; a poll that times out ends without
 * running its action.
 */
#include "support/modal_driver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrune::test {

void when_modal(std::function<void(QWidget*)> act, int timeout_ms) {
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act = std::move(act), timeout_ms] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog->isVisible()) {
            // Stopped before the action runs, because the action may start a nested event loop in
            // which another tick would run it again.
            timer->stop();
            timer->deleteLater();
            delete clock;
            act(dialog);
        } else if (clock->elapsed() > timeout_ms) {
            timer->stop();
            timer->deleteLater();
            delete clock;
        }
    });
    timer->start(10);
}

void answer_dialogs(std::vector<std::string> answers, std::vector<SeenDialog>* seen) {
    if (answers.empty()) return;
    when_modal([answers, seen](QWidget* dialog) mutable {
        SeenDialog shown{dialog->windowTitle().toStdString(), {}};
        for (auto* label : dialog->findChildren<QLabel*>()) {
            if (!shown.text.empty()) shown.text += "\n";
            shown.text += label->text().toStdString();
        }
        seen->push_back(shown);
        const std::string answer = answers.front();
        answers.erase(answers.begin());
        // Armed before the click: the click may open the next dialog and not return until that one
        // is closed.
        answer_dialogs(answers, seen);
        if (answer == "close") {
            dialog->close();
        } else if (auto* button = dialog->findChild<QPushButton*>(QString::fromStdString(answer))) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            ADD_FAILURE() << "no button " << answer << " in the dialog " << shown.title;
            dialog->close();
        }
    });
}

void press_close_control(QWidget* window) {
#ifdef _WIN32
    PostMessageW(reinterpret_cast<HWND>(window->winId()), WM_SYSCOMMAND, SC_CLOSE, 0);
#else
    window->windowHandle()->close();
#endif
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeout_ms) QTest::qWait(5);
    // Asked once more, so a condition met during the last wait still counts.
    return done();
}

}  // namespace kestrune::test
