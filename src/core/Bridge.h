#pragma once

// Everything the transport needs to carry a call to the program's commands.
#include "core/BridgeReply.h"
#include "core/BridgeRequest.h"
#include "core/CommandHandler.h"
#include "core/PdfJobStarter.h"
#include "core/bridge_arguments.h"
