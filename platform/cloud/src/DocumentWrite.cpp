/*
 * Works out what a document becomes after one write. applyTo first swaps each server-timestamp
 * placeholder for the given time, then sets, merges, updates or deletes, building a new map and
 * leaving the document passed in unchanged. A result of nullopt means that no document is left.
 */
#include "localcloud/DocumentWrite.h"

namespace localcloud {

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

namespace {

// Maps go back through DocumentWrite::resolved and arrays element by element, so placeholders are
// found at any depth.
FieldValue resolvedValue(const FieldValue &value, const FieldValue &serverTime)
{
    if (value.is_server_timestamp())
        return serverTime;
    if (value.is_map())
        return FieldValue::Map(DocumentWrite::resolved(value.map_value(), serverTime));
    if (value.is_array()) {
        std::vector<FieldValue> elements;
        for (const FieldValue &element : value.array_value())
            elements.push_back(resolvedValue(element, serverTime));
        return FieldValue::Array(std::move(elements));
    }
    return value;
}

// Maps merge key by key at every depth; everything else, arrays included, replaces.
void mergeInto(MapFieldValue &target, const MapFieldValue &source)
{
    for (const auto &[key, value] : source) {
        const auto existing = target.find(key);
        // Merging {a: {y: 2}} into {a: {x: 1}} gives {a: {x: 1, y: 2}}. If either side is not a
        // map, the new value takes the place of the old.
        if (value.is_map() && existing != target.end() && existing->second.is_map()) {
            MapFieldValue nested = existing->second.map_value();
            mergeInto(nested, value.map_value());
            existing->second = FieldValue::Map(std::move(nested));
        } else {
            target.insert_or_assign(key, value);
        }
    }
}

} // namespace

QString DocumentWrite::operation() const
{
    switch (kind) {
    case Kind::Set:
    case Kind::Merge:
        return QStringLiteral("set");
    case Kind::Update:
        return QStringLiteral("update");
    case Kind::Delete:
        return QStringLiteral("delete");
    }
    return {};
}

// Both a delete and an update of a missing document return nullopt; updateMissing, which may be
// null, tells them apart.
std::optional<MapFieldValue> DocumentWrite::applyTo(const std::optional<MapFieldValue> &document,
                                                    const FieldValue &serverTime, bool *updateMissing) const
{
    if (updateMissing)
        *updateMissing = false;
    const MapFieldValue given = resolved(fields, serverTime);
    switch (kind) {
    case Kind::Set:
        return given;
    case Kind::Merge: {
        // A merge into a missing document starts from an empty map and so creates it.
        MapFieldValue merged = document.value_or(MapFieldValue());
        mergeInto(merged, given);
        return merged;
    }
    case Kind::Update: {
        if (!document) {
            if (updateMissing)
                *updateMissing = true;
            return std::nullopt;
        }
        MapFieldValue updated = *document;
        // Only top-level keys are kept apart: updating {a: {x: 1}} with {a: {y: 2}} leaves {a: {y:
        // 2}}, where a merge would keep x.
        for (const auto &[key, value] : given)
            updated.insert_or_assign(key, value);
        return updated;
    }
    case Kind::Delete:
        return std::nullopt;
    }
    return std::nullopt;
}

MapFieldValue DocumentWrite::resolved(const MapFieldValue &fields, const FieldValue &serverTime)
{
    MapFieldValue result;
    for (const auto &[key, value] : fields)
        result.emplace(key, resolvedValue(value, serverTime));
    return result;
}

} // namespace localcloud
