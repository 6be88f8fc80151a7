#pragma once

#include "radiosim/ptyradio.h"
#include "radiosim/radiomodel.h"

#include <QString>

#include <functional>

namespace radiosim {

// The commands the simulator takes on its standard input, one per line, carried out on a
// radio in this process: the same hands a test has on PtyRadio.
class Console {
public:
    Console(RadioModel& model, PtyRadio& radio)
        : model_(model)
        , radio_(radio)
    {
    }

    // Carries out one command line. False when the program is to end now.
    bool Run(const QString& line);

    // What a command has to say (a problem, an unknown command), as a trace note.
    std::function<void(const QString&)> print;

private:
    void Say(const QString& text) const;

    RadioModel& model_;
    PtyRadio& radio_;
};

} // namespace radiosim
