#!/usr/bin/env python3
"""Writes the scene-file fixtures of tests/data/scenes value by value, in record order.

The fixtures are built here, independently of the library, so that a test comparing the
library's output with them catches a change of shape. Run it from anywhere; it rewrites every
fixture. JSON text is laid out as cereal's pretty writer does (four spaces, one member a line,
floats as the shortest text that reads back as the same double); binary is little-endian with
flag 1 unless a fixture says otherwise.
"""

import json
import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parents[2] / "data" / "scenes"

POLY_EXACT = 0x40000000
NEW = 0x80000000


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


class Writer:
    """Produces the JSON tree and the binary bytes of one file at once."""

    def __init__(self, endian="<", versions=None):
        self.endian = endian
        self.data = bytearray([1 if endian == "<" else 0])
        self.seen_versions = set()
        self.versions = {"Scene": 6, "SceneElement": 3, "ContentLayer": 3, "Effect": 0,
                         "EffectWhitening": 1}
        self.versions.update(versions or {})
        self.class_numbers = {}
        self.objects = 0

    def pack(self, fmt, value):
        self.data += struct.pack(self.endian + fmt, value)
        return value

    def u32(self, value):
        return self.pack("I", value)

    def i32(self, value):
        return self.pack("i", value)

    def u64(self, value):
        return self.pack("Q", value)

    def f(self, value):
        return self.pack("f", f32(value))

    def b(self, value):
        self.data += bytes([1 if value else 0])
        return bool(value)

    def string(self, text):
        raw = text.encode()
        self.u64(len(raw))
        self.data += raw
        return text

    def version(self, record, cls):
        """The class version opens the first record of a versioned class."""
        if cls not in self.seen_versions:
            self.seen_versions.add(cls)
            record["cereal_class_version"] = self.u32(self.versions[cls])

    def new_object(self):
        self.objects += 1
        return self.objects

    def poly(self, cls, body):
        """A new object behind a pointer declared with a base class."""
        pointer = {}
        if cls in self.class_numbers:
            pointer["polymorphic_id"] = self.u32(self.class_numbers[cls])
        else:
            number = len(self.class_numbers) + 1
            self.class_numbers[cls] = number
            pointer["polymorphic_id"] = self.u32(number | NEW)
            pointer["polymorphic_name"] = self.string("LibVellum::" + cls)
        object_id = self.new_object()
        pointer["ptr_wrapper"] = {"id": self.u32(object_id | NEW)}
        pointer["ptr_wrapper"]["data"] = body(object_id)
        return pointer

    def poly_ref(self, cls, object_id):
        return {"polymorphic_id": self.u32(self.class_numbers[cls]),
                "ptr_wrapper": {"id": self.u32(object_id)}}

    def exact(self, body):
        """A new object whose class is the pointer's declared class."""
        pointer = {"polymorphic_id": self.u32(POLY_EXACT)}
        object_id = self.new_object()
        pointer["ptr_wrapper"] = {"id": self.u32(object_id | NEW)}
        pointer["ptr_wrapper"]["data"] = body(object_id)
        return pointer

    def null(self):
        return {"polymorphic_id": self.u32(0)}

    def sequence(self, items):
        self.u64(len(items))
        return [item() for item in items]

    def text(self):
        return dump({"theScene": self.root})

    def save(self, name):
        (OUT / (name + ".json")).write_text(self.text())
        (OUT / (name + ".pbin")).write_bytes(bytes(self.data))


def dump(tree):
    return json.dumps(tree, indent=4, allow_nan=True)


def vec(w, x, y):
    return {"x": w.f(x), "y": w.f(y)}


def element(w, element_id, parent, children=(), key=0, active=True,
            pos=(0.0, 0.0), scale=(1.0, 1.0), angle=0.0, draw_space=1):
    """parent: None or (class, object id); children: callables writing pointers."""
    version = w.versions["SceneElement"]
    record = {}
    w.version(record, "SceneElement")
    record["_id" if version >= 3 else "Id"] = w.u32(element_id)
    record["_key" if version >= 3 else "Key"] = w.u32(key)
    record["_inheritParentTransform"] = w.b(True)
    record["Parent"] = {"locked_ptr": w.poly_ref(*parent) if parent else w.null()}
    record["_anchor"] = vec(w, 0.0, 0.0)
    record["_pos"] = vec(w, *pos)
    record["_scale"] = vec(w, *scale)
    record["_angle"] = w.f(angle)
    if version >= 3:
        record["_drawSpace"] = w.u32(draw_space)
    else:
        record["m_drawSpace"] = w.i32(draw_space)
    record["_active"] = w.b(active)
    record["_selectable"] = w.b(True)
    record["value0"] = w.sequence(list(children))
    return record


def no_effect(w):
    return {"ptr_wrapper": {"id": w.u32(0)}}


def layer(w, element_id, parent, children=(), key=0, effect=no_effect, **kw):
    record = {"value0": element(w, element_id, parent, children, key, **kw)}
    record["m_postProcessEffect"] = effect(w)
    return record


def design_layer(w, element_id, parent, children=(), **kw):
    return {"value0": layer(w, element_id, parent, children, **kw)}


def guides_layer(w, element_id, parent, children=(), guides=(), **kw):
    record = {"value0": layer(w, element_id, parent, children, key=15, **kw)}
    w.u64(len(guides))
    record["Guides"] = [{"key": w.u32(k), "value": w.u32(v)} for k, v in guides]
    return record


def effect_record(w, values):
    record = {}
    w.version(record, "Effect")
    record["param0"] = {"value%d" % i: w.f(v) for i, v in enumerate(values)}
    return record


def whitening(w, values):
    record = {}
    w.version(record, "EffectWhitening")
    record["value0"] = effect_record(w, values)
    return record


def content_layer(w, element_id, children, tag=0, design_index=0, version=3, parent=None,
                  **element_kw):
    """children: callables taking the content layer's object id."""
    def body(object_id):
        record = {}
        w.version(record, "ContentLayer")
        own = [(lambda child=child: child(object_id)) for child in children]
        record["value0"] = layer(w, element_id, parent, own, **element_kw)
        record["primaryPhotoId"] = w.u32(0)
        record["secondaryPhotoId"] = w.u32(0)
        if version >= 1:
            record["tag"] = w.i32(tag)
        if version >= 2:
            record["activeDesignLayerIndex"] = w.u32(design_index)
        return record
    return lambda: w.poly("ContentLayer", body)


def scene(w, content_layers, version=6, photo_tag=0, scale=2.0, active_index=0, elements=None):
    def body(_):
        record = {}
        w.version(record, "Scene")
        if version >= 2:
            record["ContentLayers"] = w.sequence(content_layers)
            record["ActiveContentLayer"] = w.i32(active_index)
            if version >= 3:
                record["ActivePhotoTag"] = w.i32(photo_tag)
        else:
            record["Elements"] = w.sequence(elements)
        if version >= 6:
            record["ContentScaleFactor"] = w.f(scale)
        return record
    w.root = w.exact(body)
    return w


def standard_children(w, first_design=None):
    """Design, measures, guides and manipulator layers of a content layer, in standard order."""
    def design(cl):
        return w.poly("DesignLayer", lambda _: design_layer(w, 11, ("ContentLayer", cl), effect=first_design or no_effect))

    def measures(cl):
        return w.poly("Layer", lambda _: layer(w, 12, ("ContentLayer", cl), key=16, effect=shared_effect_ref(w)))

    def guides(cl):
        return w.poly("GuidesLayer", lambda _: guides_layer(w, 13, ("ContentLayer", cl)))

    def manipulators(cl):
        return w.poly("Layer", lambda _: layer(w, 14, ("ContentLayer", cl), key=24))
    return [design, measures, guides, manipulators]


def design_only(w):
    return [lambda cl: w.poly("DesignLayer", lambda _: design_layer(w, 11, ("ContentLayer", cl)))]


def shared_effect(w):
    """A post-process effect with a whitening pass and a plain pass, first appearance."""
    object_id = w.new_object()
    w.shared_effect_id = object_id
    wrapper = {"id": w.u32(object_id | NEW)}
    passes = [lambda: w.poly("EffectWhitening", lambda _: whitening(w, (0.25, 0.5, 0.125, 0.75))),
              lambda: w.exact(lambda _: effect_record(w, (1.0, 2.0, 3.0, 4.0)))]
    data = {"EffectPasses": w.sequence(passes)}
    data["m_isEnabled"] = w.b(True)
    wrapper["data"] = data
    return {"ptr_wrapper": wrapper}


def shared_effect_ref(w):
    def write(w):
        if getattr(w, "shared_effect_id", None) is None:
            return no_effect(w)
        return {"ptr_wrapper": {"id": w.u32(w.shared_effect_id)}}
    return write


def build_golden(endian="<"):
    w = Writer(endian)
    return scene(w, [content_layer(w, 10, standard_children(w, shared_effect))])


def main():
    OUT.mkdir(parents=True, exist_ok=True)

    # The frame: a scene without content layers.
    scene(Writer(), []).save("frame")

    golden = build_golden()
    golden.save("golden")
    (OUT / "golden-bigendian.pbin").write_bytes(bytes(build_golden(">").data))

    # Older versions of the element, content-layer and scene records.
    w = Writer(versions={"SceneElement": 2})
    scene(w, [content_layer(w, 40, [], key=7, draw_space=2)])
    w.save("element-v2")

    for version in (0, 1, 2):
        w = Writer(versions={"ContentLayer": version})
        scene(w, [content_layer(w, 10, design_only(w), tag=5, version=version)])
        w.save("contentlayer-v%d" % version)

    for version in (2, 3, 5):
        w = Writer(versions={"Scene": version})
        scene(w, [content_layer(w, 10, design_only(w))], version=version, photo_tag=2)
        w.save("scene-v%d" % version)

    w = Writer(versions={"Scene": 1})
    elements = [lambda: w.poly("DesignLayer", lambda _: design_layer(w, 21, None)),
                lambda: w.poly("GuidesLayer", lambda _: guides_layer(w, 22, None))]
    scene(w, [], version=1, elements=elements)
    w.save("scene-v1")

    # Files that no writer makes, one per check that loading adds to cereal's.
    w = Writer()
    scene(w, [content_layer(w, 10, []), lambda: w.poly_ref("ContentLayer", 2)])
    w.save("mend-content-layer-twice")

    w = Writer()
    scene(w, [content_layer(w, 10, []), w.null])
    w.save("mend-null-content-layer")

    w = Writer()
    scene(w, [lambda: w.poly("DesignLayer", lambda _: design_layer(w, 10, None))])
    w.save("mend-design-layer-as-content-layer")

    w = Writer()
    scene(w, [content_layer(w, 10, [], tag=0),
              content_layer(w, 20, [], tag=1, parent=("ContentLayer", 2), active=False)])
    w.save("mend-content-layer-parent")

    for name, index in (("mend-active-index-7", 7), ("mend-active-index-negative", -1)):
        w = Writer()
        scene(w, [content_layer(w, 10, [], tag=1), content_layer(w, 20, [], tag=0)], active_index=index)
        w.save(name)

    w = Writer()
    scene(w, [content_layer(w, 0x80000000, [])])
    w.save("mend-id-out-of-range")


if __name__ == "__main__":
    main()
