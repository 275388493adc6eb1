// The management protocol's wire format, all of it: the header, the option
// types, the change requests' options, the option parser, the result texts, the
// text codec, the settable presets and the sequence counter.
#pragma once

#include "protocol/header.h"
#include "protocol/option_parser.h"
#include "protocol/option_table.h"
#include "protocol/process_state.h"
#include "protocol/result_message.h"
#include "protocol/set_options.h"
#include "protocol/settable_presets.h"
#include "protocol/text_codec.h"
