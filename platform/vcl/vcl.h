#pragma once
// The forms layer in one include. Forms are written against the VCL's names, so
// the names come into scope here as the VCL's units bring them.
#include "platform/vcl/application.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/control.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/grab.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/paintbox.h"
#include "platform/vcl/palette.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/core/stringlist.h"
#include "platform/vcl/text.h"
#include "platform/vcl/thread.h"
#include "platform/vcl/timer.h"
#include "platform/vcl/tray.h"
#include "platform/vcl/core/tregistry.h"

using namespace vcl;
