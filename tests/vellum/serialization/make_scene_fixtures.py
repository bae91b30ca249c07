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
# Beside the scenes, not among them: every file there is a scene, and a fuzz seed.
OFFSETS = OUT.parent / "scene-offsets"

POLY_EXACT = 0x40000000
NEW = 0x80000000
SECOND_PATH = "path\u0000"
SECOND_PATH_KEY = '"path\\u0000"'


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


class Writer:
    """Produces the JSON tree and the binary bytes of one file at once."""

    def __init__(self, endian="<", versions=None):
        self.endian = endian
        self.data = bytearray([1 if endian == "<" else 0])
        self.seen_versions = set()
        self.versions = {"Scene": 6, "SceneElement": 3, "ContentLayer": 3, "Effect": 0,
                         "EffectWhitening": 1, "Stroke": 6, "DistortionStroke": 0,
                         "BrushDefinitionV2": 2, "BrushDefinition": 0,
                         "TextureSampleParamsV2": 2, "TextureSampleParams": 0, "Sprite": 3,
                         "SimulationComponent": 3, "SimulationtexTextureInfo": 2,
                         "VirizSimulationLayer": 7, "SimulationComponentTransform": 1}
        self.versions.update(versions or {})
        self.class_numbers = {}
        self.objects = 0
        self.offsets = {}

    def mark(self, name):
        """Notes where the next binary value starts, the first time only: tests that damage a
        value of a binary fixture read its offset from the fixture's offsets file."""
        self.offsets.setdefault(name, len(self.data))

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
            self.mark("firstClassNameLength")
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
        # Python's objects hold a key once; the sprite's second "path" is renamed back here.
        return dump({"theScene": self.root}).replace(SECOND_PATH_KEY, '"path"')

    def save(self, name):
        (OUT / (name + ".json")).write_text(self.text())
        (OUT / (name + ".pbin")).write_bytes(bytes(self.data))

    def save_offsets(self, name):
        OFFSETS.mkdir(parents=True, exist_ok=True)
        (OFFSETS / (name + ".json")).write_text(dump(self.offsets))


def dump(tree):
    return json.dumps(tree, indent=4, allow_nan=True)


def vec(w, x, y):
    return {"x": w.f(x), "y": w.f(y)}


def element(w, element_id, parent, children=(), key=0, active=True,
            pos=(0.0, 0.0), scale=(1.0, 1.0), angle=0.0, draw_space=1):
    """parent: None, (class, object id) or a callable writing a new object; children: callables
    writing pointers."""
    version = w.versions["SceneElement"]
    record = {}
    w.version(record, "SceneElement")
    record["_id" if version >= 3 else "Id"] = w.u32(element_id)
    record["_key" if version >= 3 else "Key"] = w.u32(key)
    w.mark("firstInheritParentTransform")
    record["_inheritParentTransform"] = w.b(True)
    if callable(parent):
        record["Parent"] = {"locked_ptr": parent()}
    else:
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


def color(w, r, g, b, a):
    return {"r": w.pack("B", r), "g": w.pack("B", g), "b": w.pack("B", b), "a": w.pack("B", a)}


def path_record(w, points, closed=True):
    """A stroke path with its box as a load leaves it cached: centre and half extent."""
    xs = [p[0] for p in points] or [0.0]
    ys = [p[1] for p in points] or [0.0]
    half = ((max(xs) - min(xs)) / 2, (max(ys) - min(ys)) / 2)
    record = {"Closed": w.b(closed)}
    record["AABB"] = {"center": vec(w, min(xs) + half[0], min(ys) + half[1]),
                      "offset": vec(w, *half)}
    record["Points"] = w.sequence([(lambda p=p: vec(w, *p)) for p in points])
    return record


TOOTH = [(0.0, 0.0), (4.0, 0.0), (4.0, 8.0), (0.0, 8.0)]


def brush(w, current=True, sampled=False, path="", meshing=1, line_style=2,
          params=((5.0, 6.0), 0.5, 2.0, 128, 64)):
    """A brush record in either generation; both have the same entries."""
    cls = "BrushDefinitionV2" if current else "BrushDefinition"
    sample_cls = "TextureSampleParamsV2" if current else "TextureSampleParams"

    def body(_):
        record = {}
        w.version(record, cls)
        record["m_MeshingType"] = w.u32(meshing)
        record["TextureRepeat"] = vec(w, 2.0, 3.0)
        record["RadiusBounds"] = vec(w, 0.5, 4.0)
        record["m_Color"] = color(w, 10, 20, 30, 40)
        record["lineStyle"] = w.u32(line_style)
        record["IsSampledTextureBrush"] = w.b(sampled)
        if sampled:
            sample = {}
            w.version(sample, sample_cls)
            center, rotation, zoom, width, height = params
            sample["center"] = vec(w, *center)
            sample["rotation"] = w.f(rotation)
            sample["zoom"] = w.f(zoom)
            sample["texWidth"] = w.u32(width)
            sample["texHeight"] = w.u32(height)
            record["texParams"] = sample
        else:
            record["path"] = w.string(path)
        return record
    return lambda: w.exact(body)


def stroke_body(w, element_id, parent, brush_pointer=None, tooth="", template="",
                meshing=2, depth=3.0, box=((1.0, 2.0), (3.0, 4.0)), points=TOOTH, children=(),
                key=0, active=True, pos=(0.0, 0.0), colour=(200, 100, 50, 255),
                stashed=(1, 2, 3, 4), closed=True):
    """The stroke record at the writer's stroke version; brush_pointer writes the brush entry."""
    version = w.versions["Stroke"]
    record = {}
    w.version(record, "Stroke")
    record["value0"] = element(w, element_id, parent, children, key=key, active=active, pos=pos)
    record["m_depth"] = w.f(depth)
    record["m_SizeMode"] = w.u32(1)
    record["m_zoom"] = w.f(1.5)
    record["MeshingType"] = w.i32(meshing) if version < 2 else w.u32(meshing)
    record["m_path"] = path_record(w, points, closed)
    brush_key = "m_brush" if version >= 2 else "Brush"
    record[brush_key] = brush_pointer() if brush_pointer else w.null()
    record["m_brushRadius"] = w.f(2.5)
    record["m_brushColor"] = color(w, *colour)
    if version >= 2:
        record["m_brushLineStyle"] = w.u32(1)
    else:
        record["BrushLineStyle"] = w.i32(1)
    if version >= 1:
        record["value1"] = w.string(tooth)
        record["m_stashedBrushColor"] = color(w, *stashed)
        record["m_templateBasePath"] = w.string(template)
    if version >= 6:
        record["m_initialBoundingBox.center"] = vec(w, *box[0])
        record["m_initialBoundingBox.offset"] = vec(w, *box[1])
    return record


def stroke(w, element_id, cls="Stroke", children=(), **kw):
    """A stroke child: a callable taking its parent's (class, object id); children take the
    stroke's."""
    def write(parent):
        def body(own_id):
            own = [(lambda c=c: c((cls, own_id))) for c in children]
            if cls == "Stroke":
                return stroke_body(w, element_id, parent, children=own, **kw)
            record = {}
            w.version(record, cls)
            record["value0"] = stroke_body(w, element_id, parent, children=own, **kw)
            return record
        return w.poly(cls, body)
    return write


def texture_info(w, initialized=True, path="/SimulationMaterials/GMR-Frenalto/tooth21.png",
                 source="E:/old/tooth21.png"):
    """The texture placement of a fill; its path is stored relative to the data root."""
    record = {}
    w.version(record, "SimulationtexTextureInfo")
    record["Initialized"] = w.b(initialized)
    if initialized:
        record["TexturePath"] = w.string(path)
        if w.versions["SimulationtexTextureInfo"] < 2:
            record["TextureSourcePath"] = w.string(source)
        record["Scale"] = vec(w, 1.25, 0.75)
        record["Angle"] = w.f(0.5)
        record["AdjustPosition"] = w.b(True)
        record["Position"] = vec(w, -3.0, 4.5)
    return record


def fill(w, element_id, stroke_id, transforms=(), info=None, variants=("-", "-", "-")):
    """A simulation fill child of a tooth stroke: a callable taking the stroke's (class, id)."""
    def body(parent):
        version = w.versions["SimulationComponent"]
        record = {}
        w.version(record, "SimulationComponent")
        record["value0"] = sprite_body(w, element_id, parent)
        record["associatedStrokeId"] = w.u32(stroke_id)
        w.u64(len(transforms))
        record["storedTransforms"] = [
            {"key": w.string(key), "value": w.sequence([(lambda p=p: vec(w, *p)) for p in values])}
            for key, values in transforms]
        if version > 1:
            record["TextureInfo"] = texture_info(w, **(info or {}))
        if version > 2:
            for counter, variant in enumerate(variants, start=1):
                record["value%d" % counter] = w.string(variant)
        return record
    return lambda parent: w.poly("SimulationComponent", lambda _: body(parent))


def design_with(w, strokes):
    """A content layer's one design layer holding the given strokes."""
    def design(cl):
        def body(dl):
            own = [(lambda s=s: s(("DesignLayer", dl))) for s in strokes]
            return design_layer(w, 11, ("ContentLayer", cl), own)
        return w.poly("DesignLayer", body)
    return [design]


def sprite_body(w, element_id, parent, texture="_", photo="_", masks=(), effect="plain",
                photo_tag=-1, exif=-1, size=(640, 480), colour=(255, 255, 255, 255), children=(),
                active=True, key=0, pos=(0.0, 0.0)):
    """The sprite record at the writer's sprite version; effect: "plain", None or a callable."""
    version = w.versions["Sprite"]
    record = {}
    w.version(record, "Sprite")
    record["value0"] = element(w, element_id, parent, children, key=key, active=active, pos=pos)
    if version < 2:
        record["value1"] = w.i32(size[0])
        record["value2"] = w.i32(size[1])
    else:
        record["Width"] = w.u32(size[0])
        record["Height"] = w.u32(size[1])
    record["_color"] = color(w, *colour)
    record["path"] = w.string(texture)
    record[SECOND_PATH] = w.string(photo)
    record["maskPaths"] = w.sequence([(lambda m=m: mask_path(w, *m)) for m in masks])
    record["innerMaskColor"] = color(w, 255, 0, 0, 255)
    record["outerMaskColor"] = color(w, 0, 0, 255, 128)
    if effect == "plain":
        record["effect"] = w.exact(lambda _: effect_record(w, (0.0, 0.0, 0.0, 0.0)))
    elif effect is None:
        record["effect"] = w.null()
    else:
        record["effect"] = effect()
    record["showLoadingIndicator"] = w.b(False)
    if version == 1:
        record["value3"] = w.i32(photo_tag)
    elif version >= 2:
        record["photoTag"] = w.i32(photo_tag)
    if version >= 3:
        record["exifTag"] = w.i32(exif)
    return record


def mask_path(w, points, closed):
    """A saved mask outline: its box is never computed, so it is stored as zeros."""
    record = {"Closed": w.b(closed)}
    record["AABB"] = {"center": vec(w, 0.0, 0.0), "offset": vec(w, 0.0, 0.0)}
    record["Points"] = w.sequence([(lambda p=p: vec(w, *p)) for p in points])
    return record


def sprite(w, element_id, children=(), **kw):
    """A sprite child of a content layer: a callable taking the layer's object id; children
    take the sprite's (class, object id)."""
    def write(cl):
        def body(own_id):
            own = [(lambda c=c: c(("Sprite", own_id))) for c in children]
            return sprite_body(w, element_id, ("ContentLayer", cl), children=own, **kw)
        return w.poly("Sprite", body)
    return write


def fill_transform(w, anchor, scale, position, angle):
    def body(_):
        record = {}
        w.version(record, "SimulationComponentTransform")
        record["anchor"] = vec(w, *anchor)
        record["scale"] = vec(w, *scale)
        record["position"] = vec(w, *position)
        record["angle"] = w.f(angle)
        return record
    return lambda: w.exact(body)


def simulation_layer(w, element_id, materials=(), whitening=0.25, highlights=0.75,
                     brightness=0.625, ids=(70, 71)):
    """The smile simulation layer of a content layer; materials: (folder, [(tooth id, pointer
    writer or None)])."""
    def body(cl):
        version = w.versions["VirizSimulationLayer"]
        record = {}
        w.version(record, "VirizSimulationLayer")
        record["value0"] = layer(w, element_id, ("ContentLayer", cl), key=12)
        if version <= 3:
            record["Fills"] = w.sequence([(lambda i=i: w.u32(i)) for i in ids])
            record["HiddenFills"] = w.sequence([])
            record["OtherChildren"] = w.sequence([(lambda: w.u32(99))])
            record["MouthMask"] = w.u32(98)
        record["GlobalWhitening"] = w.f(whitening)
        if version <= 4:
            record["GlobalLightness"] = w.f(brightness)
        else:
            record["GlobalHighlights"] = w.f(highlights)
            record["GlobalBrightness"] = w.f(brightness)
        record["MaskStrokePath"] = mask_path(w, [(0.0, 0.0), (6.0, 2.0), (3.0, 5.0)], True)
        if version <= 1:
            record["TextureInfo"] = texture_info(w)
        elif version >= 6:
            def teeth(entries):
                return w.sequence([(lambda t=t, p=p: {"key": w.i32(t), "value": p() if p else w.null()})
                                   for t, p in entries])
            record["SimulationComponentTransformData"] = w.sequence(
                [(lambda f=f, e=e: {"key": w.string(f), "value": teeth(e)}) for f, e in materials])
        return record
    return lambda cl: w.poly("VirizSimulationLayer", lambda _: body(cl))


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
                  photos=(0, 0), **element_kw):
    """children: callables taking the content layer's object id."""
    def body(object_id):
        record = {}
        w.version(record, "ContentLayer")
        own = [(lambda child=child: child(object_id)) for child in children]
        record["value0"] = layer(w, element_id, parent, own, **element_kw)
        record["primaryPhotoId"] = w.u32(photos[0])
        record["secondaryPhotoId"] = w.u32(photos[1])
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
            w.mark("contentLayerCount")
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


def standard_children(w, first_design=None, strokes=(), mask=True, measured=()):
    """Design, measures, mask, guides and manipulator layers of a content layer, in standard
    order; strokes and measured: children of the design and measures layer, callables taking
    their parent. Without mask the load makes the mask layer."""
    def design(cl):
        def body(dl):
            own = [(lambda s=s: s(("DesignLayer", dl))) for s in strokes]
            return design_layer(w, 11, ("ContentLayer", cl), own, effect=first_design or no_effect)
        return w.poly("DesignLayer", body)

    def measures(cl):
        def body(ml):
            own = [(lambda m=m: m(("Layer", ml))) for m in measured]
            return layer(w, 12, ("ContentLayer", cl), own, key=16, effect=shared_effect_ref(w))
        return w.poly("Layer", body)

    def guides(cl):
        return w.poly("GuidesLayer", lambda _: guides_layer(w, 13, ("ContentLayer", cl)))

    def manipulators(cl):
        return w.poly("Layer", lambda _: layer(w, 14, ("ContentLayer", cl), key=24))
    if not mask:
        return [design, measures, guides, manipulators]
    return [design, measures, mask_layer(w, 16), guides, manipulators]


def mask_layer(w, element_id, points=(), closed=False, children=(), parent_key="ContentLayer"):
    """The lip mask layer (key 23) of a content layer; children take the layer's (class, id)."""
    def write(cl):
        def body(own_id):
            own = [(lambda c=c: c(("MaskLayer", own_id))) for c in children]
            record = {"value0": layer(w, element_id, (parent_key, cl), own, key=23)}
            record["maskPath"] = mask_path(w, list(points), closed)
            return record
        return w.poly("MaskLayer", body)
    return write


def label(w, element_id, cls="BasicTextVersioned", text="12.5 mm", size=36, dpi=300, active=True):
    """A text label child: a callable taking its parent's (class, id)."""
    def write(parent):
        def body(_):
            record = {"value0": sprite_body(w, element_id, parent, size=(40, 14), active=active)}
            record["TextString"] = w.string(text)
            record["TextSize"] = w.u32(size) if cls == "BasicTextVersioned" else w.i32(size)
            record["TextDPI"] = w.u32(dpi) if cls == "BasicTextVersioned" else w.i32(dpi)
            return record
        return w.poly(cls, body)
    return write


def control_point(w, element_id, cls="ControlPointVersioned", user_data=3, magnifier=False,
                  pos=(0.0, 0.0), children=()):
    """A handle child: a callable taking its parent's (class, id); children take the handle's."""
    def write(parent):
        def body(own_id):
            record = {}
            if cls == "RulerDimensionControlPoint":
                w.version(record, cls)
                inner = own_record(own_id, "RulerDimensionControlPoint")
                record["value0"] = inner
                return record
            return own_record(own_id, cls)

        def own_record(own_id, own_cls):
            own = [(lambda c=c: c((own_cls, own_id))) for c in children]
            record = {"value0": sprite_body(w, element_id, parent, size=(24, 24), children=own, pos=pos)}
            if own_cls == "ControlPointVersioned" or own_cls == "ControlPoint" \
                    or own_cls == "RulerDimensionControlPoint":
                record["UserData"] = w.i32(user_data)
                record["AllowMagnifier"] = w.b(magnifier)
            return record
        return w.poly(cls, body)
    return write


# Stands for the binary JSON bytes of a button's state table: tests put real bytes in its place.
STATES_PLACEHOLDER = "@STATES@"


def button(w, element_id, toggle=True, unchecked=":/Manip/manipButtonAccept.png",
           checked=":/Manip/manipButtonAccept_active.png", states=STATES_PLACEHOLDER):
    def write(parent):
        def body(_):
            record = {}
            w.version(record, "ManipButton")
            record["value0"] = sprite_body(w, element_id, parent, size=(32, 32))
            record["UserData"] = w.i32(5)
            record["IsToggleButton"] = w.b(toggle)
            record["buttonUncheckedTexture"] = w.string(unchecked)
            record["buttonCheckedTexture"] = w.string(checked)
            w.mark("buttonStates")
            record["states"] = w.string(states)
            return record
        return w.poly("ManipButton", body)
    return write


def loupe(w, element_id):
    def write(parent):
        def body(_):
            record = {"value0": sprite_body(w, element_id, parent, size=(220, 220))}
            record["ViewingScenePos"] = vec(w, 12.0, -3.5)
            record["ZoomFactor"] = w.f(0.25)
            return record
        return w.poly("MagnifierLoupe", body)
    return write


def guide_line(w, element_id, orientation=0, locked=False, children=()):
    """A guide line child: a callable taking its parent's (class, id)."""
    def write(parent):
        def body(own_id):
            own = [(lambda c=c: c(("GuideLine", own_id))) for c in children]
            record = {"value0": stroke_body(w, element_id, parent, children=own,
                                            points=[(0.0, -100.0), (0.0, 100.0)])}
            record["Orientation"] = w.u32(orientation)
            record["IsLocked"] = w.b(locked)
            return record
        return w.poly("GuideLine", body)
    return write


def mouth_shadow(w, element_id, sprite_id=0, opacity=0.3, size=0.2, active=True):
    def write(parent):
        def body(_):
            record = {"value0": stroke_body(w, element_id, parent, key=14, active=active,
                                            points=[(0.0, 0.0), (5.0, 2.0), (10.0, 0.0)])}
            record["associatedSpriteId"] = w.u32(sprite_id)
            record["opacity"] = w.f(opacity)
            record["size"] = w.f(size)
            return record
        return w.poly("MouthShadow", body)
    return write


def layer_3d(w, element_id, matrix_values=None, children=()):
    """A 3D content layer of older files: the Layer part, then two arch models."""
    def write(cl):
        def body(own_id):
            own = [(lambda c=c: c(("Content3DLayer", own_id))) for c in children]
            record = {}
            w.version(record, "Content3DLayer")
            record["value0"] = layer(w, element_id, ("ContentLayer", cl), own)
            for arch, base in (("upperArch", 0.5), ("lowerArch", -2.0)):
                record[arch + "Path"] = w.string("C:/models/%s.stl" % arch)
                record[arch + "TexPath"] = w.string("C:/models/%s.png" % arch)
                record[arch + "Active"] = w.b(True)
                values = matrix_values or [base + i for i in range(16)]
                w.mark(arch + "Transform")
                record[arch + "Transform"] = {"m%d%d" % (i % 4 + 1, i // 4 + 1): w.f(v)
                                              for i, v in enumerate(values)}
            record["maskToLipLine"] = w.b(True)
            return record
        return w.poly("Content3DLayer", body)
    return write


def caliper(w, element_id, dists, children=()):
    """A proportion caliper child: a callable taking its parent's (class, id)."""
    def write(parent):
        def body(own_id):
            own = [(lambda c=c: c(("ProportionMeasurmentCaliper", own_id))) for c in children]
            record = {}
            w.version(record, "ProportionMeasurmentCaliper")
            record["value0"] = stroke_body(w, element_id, parent, children=own)
            record["CurrentAspect"] = w.i32(2)
            record["ContentScaleFactor"] = w.f(1.5)
            record["HandleDists"] = w.sequence([(lambda d=d: w.f(d)) for d in dists])
            return record
        return w.poly("ProportionMeasurmentCaliper", body)
    return write


def ruler(w, element_id, children=(), distance=50.0, angle=0.0, start=(10.0, 20.0),
          end=(110.0, 20.0)):
    """A ruler dimension child: a callable taking its parent's (class, id); children take the
    dimension's. The record carries no class version of its own."""
    def write(parent):
        def body(own_id):
            own = [(lambda c=c: c(("RulerDimension", own_id))) for c in children]
            record = {"value0": element(w, element_id, parent, own)}
            record["Distance"] = w.f(distance)
            record["Angle"] = w.f(angle)
            record["StartPoint"] = vec(w, *start)
            record["EndPosition"] = vec(w, *end)
            return record
        return w.poly("RulerDimension", body)
    return write


def ruler_as_written(w, element_id, first_child_id):
    """A dimension as this program writes it: start, end and label point, the label under the
    label point."""
    i = first_child_id
    return ruler(w, element_id, children=[
        control_point(w, i, cls="RulerDimensionControlPoint", user_data=0, pos=(10.0, 20.0)),
        control_point(w, i + 1, cls="RulerDimensionControlPoint", user_data=0, pos=(110.0, 20.0)),
        control_point(w, i + 2, cls="RulerDimensionControlPoint", user_data=0, pos=(60.0, 20.0),
                      children=[label(w, i + 3, text="50.0", size=24)])])


def f64(w, value):
    return w.pack("d", value)


def exact_ref(w, object_id):
    """A pointer declared with the class of an object written before."""
    return {"polymorphic_id": w.u32(POLY_EXACT), "ptr_wrapper": {"id": w.u32(object_id)}}


def remembered(ids, role, child):
    """Wraps a child writer so that the object id it writes is kept under role."""
    def write(parent):
        pointer = child(parent)
        ids[role] = pointer["ptr_wrapper"]["id"] & ~NEW
        return pointer
    return write


LINE_COLOUR = (103, 253, 247, 128)


def smile_curve(w, element_id, points, version_fields=True, locked=False):
    """A smile curve child; version_fields: whether the record has "PositionInitialized"."""
    def write(parent):
        def body(_):
            record = {}
            w.version(record, "VirizCurveGuide")
            record["value0"] = stroke_body(w, element_id, parent, points=points, closed=False)
            record["IsLocked"] = w.b(locked)
            record["MoveHandlePosition"] = vec(w, 4.0, -6.0)
            if w.versions["VirizCurveGuide"] >= 1:
                record["PositionInitialized"] = w.b(False)
            return record
        return w.poly("VirizCurveGuide", body)
    return write


def proportion_guide(w, element_id, pos=(0.0, 0.0), midline=(100.0, 0.0), locked=False,
                     half_width=300.0, curve_points=None, line_colour=LINE_COLOUR,
                     null_handle=False, null_label=False, null_line=False, top_line_is_guide=False):
    """A proportion guide at the writer's ProportionGuide version, its parts among its
    children first and then named by the record's fields; ids count up from element_id."""
    version = w.versions["ProportionGuide"]
    handle_cls = "ControlPointVersioned" if version >= 4 else "ControlPoint"
    label_cls = "BasicTextVersioned" if version >= 3 else "BasicText"
    five = [(-300.0, 0.0), (-150.0, 10.0), (0.0, 15.0), (150.0, 10.0), (300.0, 0.0)]
    curve = five if curve_points is None else curve_points

    def write(parent):
        def body(own_id):
            ids = {}
            n = element_id + 1
            parts = []
            for role, offset in (("start", 0), ("end", 1), ("length", 2), ("move", 3)):
                parts.append(remembered(ids, role, control_point(w, n + offset, cls=handle_cls,
                                                                 user_data=offset, pos=(offset * 10.0, 5.0))))
            for i in range(2):
                parts.append(remembered(ids, "line%d" % i, stroke(
                    w, n + 4 + i, points=[(i * 100.0, 0.0), (i * 100.0, 100.0)], closed=False,
                    colour=line_colour, stashed=line_colour)))
            if version >= 2:
                parts.append(remembered(ids, "label", label(w, n + 6, cls=label_cls, text="80%", size=4, active=False)))
                parts.append(remembered(ids, "top", stroke(w, n + 7, points=[(-100.0, 100.0), (100.0, 100.0)],
                                                           closed=False, colour=line_colour, stashed=line_colour)))
            if version >= 5:
                parts.append(remembered(ids, "curve", smile_curve(w, n + 8, curve)))
                parts.append(remembered(ids, "curveStart", control_point(w, n + 9, user_data=4)))
                parts.append(remembered(ids, "curveEnd", control_point(w, n + 10, user_data=5)))
            own = [(lambda c=c: c(("ProportionGuide", own_id))) for c in parts]
            record = {}
            w.version(record, "ProportionGuide")
            record["value0"] = stroke_body(w, element_id, parent, children=own, pos=pos,
                                           points=[(-300.0, 0.0), (300.0, 0.0)], closed=False)
            record["GuideLength"] = f64(w, 200.0)
            record["LengthHandleLastPos"] = vec(w, 0.0, -200.0)
            record["MoveHandleStart"] = vec(w, 0.0, 60.0)
            record["IsLocked"] = w.b(locked)
            record["MidlineBasePos"] = vec(w, *midline)
            w.mark("halfWidth")
            record["HalfWidth"] = f64(w, half_width)
            record["MidlineGuideId"] = w.u32(40)
            for role, key in (("start", "m_handleStart"), ("end", "m_handleEnd"),
                              ("length", "m_handleLength"), ("move", "m_handleMovement")):
                empty = null_handle and role == "length"
                record[key] = w.null() if empty else exact_ref(w, ids[role])
            lines = [(lambda i=i: exact_ref(w, ids["line%d" % i])) for i in range(2)]
            if null_line:
                lines.append(w.null)
            record["measureLines"] = w.sequence(lines)
            if version >= 2:
                record["m_label"] = w.null() if null_label else exact_ref(w, ids["label"])
                record["m_centralTopLine"] = (w.poly_ref("ProportionGuide", own_id) if top_line_is_guide
                                              else exact_ref(w, ids["top"]))
            if version >= 5:
                record["m_sectionBounds"] = w.sequence([
                    (lambda i=i: {"center": vec(w, i * 10.0, 1.0), "offset": vec(w, 5.0, 2.0)}) for i in range(3)])
                record["m_virizCurve"] = exact_ref(w, ids["curve"])
                record["m_virizCurveHandleStart"] = exact_ref(w, ids["curveStart"])
                record["m_virizCurveHandleEnd"] = exact_ref(w, ids["curveEnd"])
            if version >= 6:
                record["m_unlinkFromStrokes"] = w.b(False)
            return record
        return w.poly("ProportionGuide", body)
    return write


def guides_scene(w, guides, name):
    children = [(lambda cl, g=g: g(("ContentLayer", cl))) for g in guides] + standard_children(w)
    scene(w, [content_layer(w, 10, children)])
    w.save(name)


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
    golden.save_offsets("golden")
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

    # Brushes and strokes: every stroke form of the current version, both brush forms, two
    # sampled brushes (only the first carries the versions) and a distortion stroke. The tooth
    # and the last untagged stroke come last, where a design layer stacks them.
    w = Writer()
    scene(w, [content_layer(w, 10, standard_children(w, strokes=[
        stroke(w, 31, brush_pointer=brush(w, sampled=True), meshing=0),
        stroke(w, 32, brush_pointer=brush(w), meshing=1),
        stroke(w, 34, cls="DistortionStroke",
               brush_pointer=brush(w, sampled=True, params=((-1.0, 0.25), 0.0, 1.0, 250, 250))),
        stroke(w, 33),
        stroke(w, 30, brush_pointer=brush(w, sampled=True), tooth="21",
               template=":/SimulationMaterials/GMR-Frenalto"),
    ]))])
    w.save("strokes")

    # Every older stroke version, with a first-generation sampled brush where it is stored so.
    for version in range(6):
        w = Writer(versions={"Stroke": version})
        scene(w, [content_layer(w, 10, design_with(w, [
            stroke(w, 30, brush_pointer=brush(w, current=version >= 2, sampled=True), tooth="21",
                   template=":/VirizTemplates/GMR-Old"),
            stroke(w, 31, meshing=1),
        ]))])
        w.save("stroke-v%d" % version)

    # Brushes stored with older class versions of the current brush.
    for version in (0, 1):
        w = Writer(versions={"BrushDefinitionV2": version, "TextureSampleParamsV2": version})
        scene(w, [content_layer(w, 10, design_with(w, [
            stroke(w, 30, brush_pointer=brush(w, sampled=True)),
            stroke(w, 31, brush_pointer=brush(w, path="/no/such/brush.png")),
        ]))])
        w.save("brush-v%d" % version)

    # Strokes of files that kept them in the content layer itself.
    w = Writer()
    loose = [lambda cl: stroke(w, 20, tooth="11")(("ContentLayer", cl))]
    scene(w, [content_layer(w, 10, design_only(w) + loose)])
    w.save("contentlayer-loose-stroke")

    # Sprites: a labelled icon with mask outlines and no effect, one without any image, then
    # the two photos, which a content layer stacks in front of its design layer; a load leaves
    # the second photo inactive.
    w = Writer()
    masks = [([(0.0, 0.0), (10.0, 0.0), (10.0, 5.0)], True), ([(1.0, 1.0), (2.0, 3.0)], False)]
    scene(w, [content_layer(w, 10, [
        sprite(w, 52, texture=":/manipulators/moveHandle@2x.png", masks=masks, effect=None, size=(64, 32)),
        sprite(w, 53, size=(0, 0), colour=(10, 20, 30, 40)),
        sprite(w, 50, photo="requiredImages/RequiredFrontal.jpg", photo_tag=0, exif=1),
        sprite(w, 51, photo="requiredImages/RequiredRetracted.jpg", photo_tag=1, exif=3, active=False),
    ] + standard_children(w), photos=(50, 51))])
    w.save("sprites")

    # Older sprite versions: unnamed sizes, photo tags from the name or unnamed, EXIF tags from
    # the image.
    for version in (0, 1, 2):
        w = Writer(versions={"Sprite": version})
        scene(w, [content_layer(w, 10, [
            sprite(w, 50, photo="CaseA/requiredImages/profile.jpg", photo_tag=0, size=(300, 200)),
            sprite(w, 51, photo="photos/user.jpg", photo_tag=7, size=(30, 20)),
        ] + design_only(w), photos=(50, 0))])
        w.save("sprite-v%d" % version)

    # Files before scene version 5 kept smudges on the photos and a simulation layer; loading
    # drops both.
    w = Writer(versions={"Scene": 4})
    smudge = stroke(w, 60, cls="DistortionStroke", brush_pointer=brush(w, sampled=True))
    scene(w, [content_layer(w, 10, [
        sprite(w, 50, photo="requiredImages/RequiredFrontal.jpg", photo_tag=0, children=[smudge]),
    ] + design_only(w) + [simulation_layer(w, 60)], photos=(50, 0))], version=4)
    w.save("scene-v4-repairs")

    # Simulation fills of two teeth: stored transforms, a texture placement and one variant;
    # then a fill without placement or variants. Upper left teeth stack behind upper right ones.
    w = Writer()
    transforms = [("photos/a.jpg", [(1.0, 1.0), (2.0, 3.0)]), ("photos/b.jpg", [])]
    scene(w, [content_layer(w, 10, standard_children(w, strokes=[
        stroke(w, 30, tooth="21", children=[
            fill(w, 70, 30, transforms=transforms,
                 variants=(":/SimulationMaterials/GMR-Frenalto/whitened.png", "-", "-"))]),
        stroke(w, 31, tooth="11", children=[fill(w, 71, 31, info={"initialized": False})]),
    ]))])
    w.save("fills")

    # Older fills, and a placement of version 1 with its dropped source path.
    for name, versions in (("fill-v0", {"SimulationComponent": 0}), ("fill-v1", {"SimulationComponent": 1}),
                           ("fill-v2", {"SimulationComponent": 2}),
                           ("textureinfo-v1", {"SimulationtexTextureInfo": 1})):
        w = Writer(versions=versions)
        scene(w, [content_layer(w, 10, design_with(w, [
            stroke(w, 30, tooth="21", children=[fill(w, 70, 30, transforms=transforms)])]))])
        w.save(name)

    # The smile simulation layer: stored transforms of two materials, one tooth entry null.
    w = Writer()
    children = standard_children(w, strokes=[stroke(w, 30, tooth="21"), stroke(w, 31, tooth="11")])
    def materials(w):
        return [(":/SimulationMaterials/GMR-Frenalto", [
                    (30, fill_transform(w, (1.0, 2.0), (0.5, 0.5), (10.0, -4.0), 0.25)), (31, None)]),
                (":/SimulationMaterials/GMR-Lumina", [
                    (30, fill_transform(w, (0.0, 1.0), (2.0, 2.0), (3.0, 3.0), 0.0))])]
    children.insert(1, simulation_layer(w, 60, materials(w)))
    scene(w, [content_layer(w, 10, children)])
    w.save("smile")

    # The mask layer's slot (key 23) taken by a plain layer: the scene must still draw.
    w = Writer()
    children = standard_children(w, mask=False) + [
        lambda cl: w.poly("Layer", lambda _: layer(w, 15, ("ContentLayer", cl), key=23))]
    scene(w, [content_layer(w, 10, children)])
    w.save("mask-slot-holds-layer")

    for version in range(7):
        w = Writer(versions={"VirizSimulationLayer": version})
        children = design_only(w) + [simulation_layer(w, 60, materials(w))]
        scene(w, [content_layer(w, 10, children)])
        w.save("smile-v%d" % version)

    # Handles, labels, buttons and a loupe on a sprite, guide lines and the lip mask with its
    # sprite and shadow: every class of these records in the form this program writes, plus
    # the older label and handle forms and the records that are never written.
    w = Writer(versions={"RulerDimensionControlPoint": 1, "ManipButton": 1})
    parts = [label(w, 31), label(w, 32, cls="BasicText", size=7, dpi=72),
             control_point(w, 33, children=[label(w, 34, text="A")]),
             control_point(w, 35, cls="ControlPoint", user_data=-2, magnifier=True),
             control_point(w, 36, cls="RulerDimensionControlPoint", user_data=0),
             control_point(w, 37, cls="RulerDimensionControlPoint", user_data=1),
             button(w, 38), loupe(w, 39)]
    guides = [guide_line(w, 40, children=[control_point(w, 41, cls="ControlPoint", pos=(7.0, 8.0))]),
              guide_line(w, 42, orientation=1, locked=True, children=[control_point(w, 43)]),
              guide_line(w, 44), guide_line(w, 48, children=[label(w, 49, text="B")])]
    lip = [lambda parent: w.poly("Sprite", lambda _: sprite_body(w, 46, parent, key=17, size=(64, 32))),
           mouth_shadow(w, 47, sprite_id=9, opacity=0.5, size=0.25)]
    children = [sprite(w, 30, children=parts)] + [(lambda cl, g=g: g(("ContentLayer", cl))) for g in guides]
    children += standard_children(w, mask=False)
    children.insert(len(children) - 2, mask_layer(w, 45, children=lip))
    scene(w, [content_layer(w, 10, children)])
    w.save("handles")
    w.save_offsets("handles")

    # A mask layer with points keeps the flags its sprite and shadow were stored with; an empty
    # outline hides both.
    for name, points in (("mask-outline", [(0.0, 0.0), (6.0, 2.0), (3.0, 5.0)]), ("mask-empty-outline", [])):
        w = Writer()
        lip = [lambda parent: w.poly("Sprite", lambda _: sprite_body(w, 46, parent, key=17, size=(64, 32))),
               mouth_shadow(w, 47)]
        children = standard_children(w, mask=False)
        children.insert(2, mask_layer(w, 45, points=points, closed=True, children=lip))
        scene(w, [content_layer(w, 10, children)])
        w.save(name)

    # A content layer of an older file holding a 3D layer with a child, before a sprite.
    w = Writer(versions={"Content3DLayer": 1})
    child = lambda parent: w.poly("Sprite", lambda _: sprite_body(w, 51, parent, size=(8, 8)))
    children = [layer_3d(w, 50, children=[child]), sprite(w, 52)] + standard_children(w)
    scene(w, [content_layer(w, 10, children)])
    w.save("layer3d")
    w.save_offsets("layer3d")

    # Calipers with stored children and short size lists: each loads with its own label and
    # four handles.
    w = Writer(versions={"ProportionMeasurmentCaliper": 0})
    calipers = [caliper(w, 60, [40.0, 25.0], children=[label(w, 61), control_point(w, 62)]),
                caliper(w, 63, [30.0]), caliper(w, 64, [])]
    children = [(lambda cl, c=c: c(("ContentLayer", cl))) for c in calipers] + standard_children(w)
    scene(w, [content_layer(w, 10, children)])
    w.save("calipers")

    # A dimension as this program writes it, loaded and saved to the same bytes.
    w = Writer(versions={"RulerDimensionControlPoint": 1})
    scene(w, [content_layer(w, 10, standard_children(w, measured=[ruler_as_written(w, 70, 71)]))])
    w.save("ruler")

    # Dimensions of older files and damaged ones: a text beside the points followed by a plain
    # label point, an older label point at index 2 holding an older text, a label point whose
    # first child is no text, one without children and one with its start point only.
    w = Writer(versions={"RulerDimensionControlPoint": 1})
    rdcp = "RulerDimensionControlPoint"
    dimensions = [
        ruler(w, 75, children=[
            control_point(w, 76, cls=rdcp), control_point(w, 77, cls=rdcp),
            label(w, 78, cls="BasicText", text="3.5", size=7, dpi=72),
            control_point(w, 79, magnifier=True)]),
        ruler(w, 80, children=[
            control_point(w, 81, cls=rdcp), control_point(w, 82, cls=rdcp),
            control_point(w, 83, cls="ControlPoint", user_data=-4, magnifier=True, pos=(5.0, 6.0),
                          children=[label(w, 84, cls="BasicText", text="old", size=7, dpi=72)]),
            label(w, 85, text="9.0")]),
        ruler(w, 86, children=[
            control_point(w, 87, cls=rdcp), control_point(w, 88, cls=rdcp),
            control_point(w, 89, cls=rdcp, magnifier=True,
                          children=[lambda parent: w.poly("Sprite", lambda _: sprite_body(w, 90, parent, size=(4, 4)))])]),
        ruler(w, 91),
        ruler(w, 92, children=[control_point(w, 93, cls=rdcp)]),
    ]
    scene(w, [content_layer(w, 10, standard_children(w, measured=dimensions))])
    w.save("rulers-legacy")

    # Proportion guides of every version, each alone in its file.
    for version in range(7):
        w = Writer(versions={"ProportionGuide": version, "VirizCurveGuide": 1})
        # Lines of older records had other colours; a load paints them in the guide's.
        colour = LINE_COLOUR if version == 6 else (10, 20, 30, 40)
        guides_scene(w, [proportion_guide(w, 100, pos=(10.0, 20.0), locked=version == 5, line_colour=colour)],
                     "proportion-guide-v%d" % version)
        w.save_offsets("proportion-guide-v%d" % version)

    # Smile curves of a version 0 record, and with three and with no points.
    for name, version, points in (("smile-curve-v0", 0, None),
                                  ("smile-curve-three-points", 1, [(1.0, 2.0), (3.0, 4.0), (5.0, 6.0)]),
                                  ("smile-curve-no-points", 1, [])):
        w = Writer(versions={"ProportionGuide": 6, "VirizCurveGuide": version})
        guides_scene(w, [proportion_guide(w, 100, curve_points=points)], name)

    # Records the guide cannot be made from.
    for name, version, damage in (("refused-guide-no-length-handle", 6, "null_handle"),
                                  ("refused-guide-v3-no-length-handle", 3, "null_handle"),
                                  ("refused-guide-v2-no-label", 2, "null_label"),
                                  ("refused-guide-null-measure-line", 6, "null_line"),
                                  ("refused-guide-top-line-is-guide", 6, "top_line_is_guide")):
        w = Writer(versions={"ProportionGuide": version, "VirizCurveGuide": 1})
        guides_scene(w, [proportion_guide(w, 100, **{damage: True})], name)

    # Files that no writer makes, one per check that loading adds to cereal's.
    w = Writer()
    scene(w, [content_layer(w, 10, []), lambda: w.poly_ref("ContentLayer", 2)])
    w.save("refused-content-layer-twice")

    w = Writer()
    scene(w, [content_layer(w, 10, []), w.null])
    w.save("refused-null-content-layer")

    w = Writer()
    scene(w, [lambda: w.poly("DesignLayer", lambda _: design_layer(w, 10, None))])
    w.save("refused-design-layer-as-content-layer")

    w = Writer()
    scene(w, [content_layer(w, 10, [], tag=0),
              content_layer(w, 20, [], tag=1, parent=("ContentLayer", 2), active=False)])
    w.save("dropped-content-layer-parent")

    # Parents that would close a cycle: the content layer (object 2) names itself, or a design
    # layer (object 3) read inside its "Parent" that names it back or that it then adopts.
    w = Writer()
    scene(w, [content_layer(w, 10, [], parent=("ContentLayer", 2))])
    w.save("refused-parent-self")

    for name, back in (("refused-parent-cycle", ("ContentLayer", 2)), ("refused-parent-adopted", None)):
        w = Writer()
        new_parent = lambda back=back: w.poly("DesignLayer", lambda _: design_layer(w, 11, back))
        scene(w, [content_layer(w, 10, [lambda _: w.poly_ref("DesignLayer", 3)], parent=new_parent)])
        w.save(name)

    for name, index in (("refused-active-index-7", 7), ("refused-active-index-negative", -1)):
        w = Writer()
        scene(w, [content_layer(w, 10, [], tag=1), content_layer(w, 20, [], tag=0)], active_index=index)
        w.save(name)

    w = Writer()
    scene(w, [content_layer(w, 0x80000000, [])])
    w.save("refused-id-out-of-range")

    for name, code in (("refused-meshing-type", 3), ("refused-meshing-type-huge", 0xFFFFFFFF)):
        w = Writer()
        scene(w, [content_layer(w, 10, design_with(w, [stroke(w, 30, meshing=code)]))])
        w.save(name)

    w = Writer(versions={"Stroke": 0})
    scene(w, [content_layer(w, 10, design_with(w, [stroke(w, 30, meshing=-1)]))])
    w.save("refused-meshing-type-negative")

    # A brush pointer that names the content layer, an object of another class.
    w = Writer()
    scene(w, [content_layer(w, 10, design_with(w, [
        stroke(w, 30, brush_pointer=lambda: {"polymorphic_id": w.u32(POLY_EXACT),
                                             "ptr_wrapper": {"id": w.u32(2)}})]))])
    w.save("refused-brush-names-element")

    # A stored fill transform that names the content layer.
    w = Writer()
    back_reference = [("m", [(30, lambda: {"polymorphic_id": w.u32(POLY_EXACT),
                                          "ptr_wrapper": {"id": w.u32(2)}})])]
    scene(w, [content_layer(w, 10, design_only(w) + [simulation_layer(w, 60, back_reference)])])
    w.save("refused-fill-transform-names-element")


if __name__ == "__main__":
    main()
