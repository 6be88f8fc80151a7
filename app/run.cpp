#include "run.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <exception>

#include "TDual.h"
#include "errors.h"
#include "link/stopsignals.h"

int RunTool(int& argc, char** argv, const std::function<void(TDual&)>& started)
{
    int stoppedBy = 0;
    // A failed start is not a success for whoever started the tool.
    int status = 1;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("qx284-config"));
        // Lets the desktop match the window to its menu entry and icon (Wayland uses this name).
        QGuiApplication::setDesktopFileName(QStringLiteral("qx284-config"));
        QApplication::setWindowIcon(QIcon::fromTheme(
            QStringLiteral("qx284-config"), QIcon(QStringLiteral(":/qx284-config.png"))));
        comm::StopSignals stop;
        try {
            TDual Dual; // FormCreate shows it
            // Closing first runs the window's own way out; quitting then also ends a modal box
            // or dialog that may be open. A load ends at its current attempt, and the event
            // loop once it has.
            QObject::connect(&stop, &comm::StopSignals::Requested, &Dual, [&](int signalNumber) {
                stoppedBy = signalNumber;
                Dual.close();
                QApplication::quit();
            });
            if (started)
                QTimer::singleShot(0, &Dual, [&] { started(Dual); });
            status = QApplication::exec();
        } catch (const std::exception& error) {
            QMessageBox::critical(
                nullptr, QString::fromLatin1(AppTitle), QString::fromUtf8(error.what()));
        } catch (...) {
            QMessageBox::critical(
                nullptr, QString::fromLatin1(AppTitle), QStringLiteral("Erro desconhecido"));
        }
    }
    if (stoppedBy != 0)
        comm::EndAsSignalled(stoppedBy);
    return status;
}
