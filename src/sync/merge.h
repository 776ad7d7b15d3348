// Three-way merge of charts, field by field as JSON.
//
// A value that only one side changed takes that side's change; a value both
// sides changed alike takes the change; arrays of unchanged length and objects
// of unchanged keys merge member by member. Anything else is a conflict, and a
// conflict is an answer, not a failure: the caller keeps one side at the
// chart's path and the other in a conflict copy (conflict_name.h).
//
// Pure functions of their arguments, for any thread: the sync worker merging
// two devices' charts and the file worker saving over a chart that changed on
// disk both call them.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "json/value.h"
#include "model/chart.h"

namespace library_sync {

// The merged value, or none for a conflict. Equality is deep and keeps the
// kinds of numbers apart.
std::optional<json::Value> merge_values(const json::Value& base, const json::Value& local, const json::Value& remote);

// Element by element, for three arrays of one length: any element in
// conflict, or a length that differs from the base's, is a conflict.
std::optional<json::Array> merge_array_items(const json::Array& base, const json::Array& local,
                                             const json::Array& remote);

// Normalises the three charts and merges them as JSON values. None is a
// conflict: two changes of one value, a bar list whose length changed on one
// side while the other changed anything in it, or a merged chart that the
// chart reader refuses (two changes that together break a limit or a rule).
// The failure is the normaliser's message for one of the three.
std::expected<std::optional<model::Chart>, std::string> merge_charts(const model::Chart& base,
                                                                     const model::Chart& local,
                                                                     const model::Chart& remote);

}  // namespace library_sync
