/*
 * Holds an effect's program type and its four values, which start at zero. No accessor calls
 * another virtual one, so overriding one leaves the others reading and writing the stored array.
 */
#include "render/Effect.h"

namespace LibVellum {

Effect::Effect() = default;

Effect::Effect(int type) : m_type(type) {}

Effect::~Effect() = default;

Effect::Values Effect::parameters() const
{
    return m_values;
}

float Effect::value0() const
{
    return m_values[0];
}

float Effect::value1() const
{
    return m_values[1];
}

float Effect::value2() const
{
    return m_values[2];
}

float Effect::value3() const
{
    return m_values[3];
}

void Effect::setValues(const Values &values)
{
    m_values = values;
}

void Effect::setValue0(float value)
{
    storeValue(0, value);
}

void Effect::setValue1(float value)
{
    storeValue(1, value);
}

void Effect::setValue2(float value)
{
    storeValue(2, value);
}

void Effect::setValue3(float value)
{
    storeValue(3, value);
}

// Reads the stored array, so a subclass that overrides only parameters() still sends the stored
// values to its program.
Effect::Values Effect::shaderValues() const
{
    return m_values;
}

int Effect::type() const
{
    return m_type;
}

} // namespace LibVellum
