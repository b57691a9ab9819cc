// web_record.cpp: the flight records (--record, --gif) in the web page.
//
// A page keeps no files: what the program writes stays in the page's
// memory and is lost with it. So both records are refused, with a line
// that says so, before the display mode changes.
#include "platform/host.h"

#include <string>

static std::string RecordError;

static bool Refuse(const char *FileName) {
    RecordError = std::string(FileName) +
                  ": the web page keeps no files; record flights with flyarnd or flyarnd-headless";
    return false;
}

bool HOST_RecordFlight(const char *FileName) {
    return Refuse(FileName);
}

bool HOST_RecordGif(const char *FileName) {
    return Refuse(FileName);
}

const char *HOST_RecordError() {
    return RecordError.c_str();
}

void HOST_RecordComment(const char *) {}
