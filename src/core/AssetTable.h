#pragma once

// The embedded page table and the server that answers from it.
#include "core/AssetServer.h"
#include "core/PageAssets.h"
