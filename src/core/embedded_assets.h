#pragma once

#include "core/PageAssets.h"

namespace quillmere {

// The page embedded in this executable. Defined by the source file that the
// build generates from the page's build output, not by the core library, so
// the core tests can run without a page build.
const PageAssets& embedded_page_assets();

}
