#pragma once

#include <QObject>

#include <array>

namespace LibVellum {

// A parameter object that tells the renderer which program to run over a textured quad and
// with which uniform values: sprites draw theirs with GraphicsShaders::drawEffectQuad, the
// passes of a post-process effect with GraphicsShaders::drawPostProcessPass. The base class is
// the plain textured quad. Effects are shared between their owners and have no parent.
class Effect : public QObject
{
    Q_OBJECT

public:
    using Values = std::array<float, 4>;

    // Selects the program; fixed by the class.
    enum Type {
        TexturedType = 0,
        WhiteningType = 1,
        HorizontalBlurType = 2,
        VerticalBlurType = 3,
        EdgeAlphaFadeType = 4,
        LensDistortionType = 5,
        TextureMixType = 6,
    };

    Effect();
    ~Effect() override;

    // The four values as the effect sees them.
    virtual Values parameters() const;
    virtual float value0() const;
    virtual float value1() const;
    virtual float value2() const;
    virtual float value3() const;
    virtual void setValues(const Values &values);
    virtual void setValue0(float value);
    virtual void setValue1(float value);
    virtual void setValue2(float value);
    virtual void setValue3(float value);
    // What the effect's program receives in "param0".
    virtual Values shaderValues() const;
    virtual int type() const;

protected:
    // For the subclasses and for the types no class of its own stands for.
    explicit Effect(int type);

    float storedValue(int index) const { return m_values[size_t(index)]; }
    void storeValue(int index, float value) { m_values[size_t(index)] = value; }

private:
    int m_type = TexturedType;
    Values m_values{};
};

} // namespace LibVellum
