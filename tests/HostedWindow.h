#pragma once

// The plug-in's window as a host shows it, shared with the host tool.
#include "../tools/host/HostedWindow.h"

namespace hostedWindow = vesperine::host;
