/*
 * Defines the interface's virtual destructor out of line.
 */
#include "core/PdfJobStarter.h"

namespace quillmere {

PdfJobStarter::~PdfJobStarter() = default;

}
