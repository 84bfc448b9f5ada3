// The host's particle-stream spec (PARTICLESTREAMSPEC), field by field: one
// list that drives every place that reads a whole spec (the call log's text,
// the host's sharing of equal specs, the run record's JSON, the tests'
// comparisons), so that none of them can miss a field.
#pragma once

#include "orbiter_api.h"

namespace standin {

struct StreamField {
    const char* name;  // as JSON and people read it: "speed_spread"
    // The call log's compact text puts `logBefore` value `logAfter` for each
    // field in turn: "{flags=0 size=10 ... level=[0,2] ... texture=null}".
    const char* logBefore;
    const char* logAfter;
};

// Calls visit(field, member) for each field in the spec's order, with a
// pointer to the member: visit reads it from as many specs as it holds.
template <typename Visit>
void visitStreamFields(Visit&& visit) {
    using S = PARTICLESTREAMSPEC;
    visit(StreamField{"flags", "{flags=", ""}, &S::flags);
    visit(StreamField{"size", " size=", ""}, &S::size);
    visit(StreamField{"rate", " rate=", ""}, &S::rate);
    visit(StreamField{"speed", " speed=", ""}, &S::speed);
    visit(StreamField{"speed_spread", " spread=", ""}, &S::speedSpread);
    visit(StreamField{"lifetime", " lifetime=", ""}, &S::lifetime);
    visit(StreamField{"growth_rate", " growth=", ""}, &S::growthRate);
    visit(StreamField{"atmos_slowdown", " slowdown=", ""}, &S::atmosSlowdown);
    visit(StreamField{"lighting", " lighting=", ""}, &S::lighting);
    visit(StreamField{"level_map", " levelmap=", ""}, &S::levelMap);
    visit(StreamField{"level_min", " level=[", ""}, &S::levelMin);
    visit(StreamField{"level_max", ",", "]"}, &S::levelMax);
    visit(StreamField{"atmos_map", " atmosmap=", ""}, &S::atmosMap);
    visit(StreamField{"atmos_min", " atmos=[", ""}, &S::atmosMin);
    visit(StreamField{"atmos_max", ",", "]"}, &S::atmosMax);
    visit(StreamField{"texture", " texture=", "}"}, &S::texture);
}

}  // namespace standin
