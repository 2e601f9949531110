/*
 * Checks how a light's setup calls fill its public fields, with no driver or scene involved. The
 * first test runs different setups on one object in turn, so values left by one call would show up
 * after the next. The other two check the formulas behind the spot exponent and the distance
 * attenuation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vyx/3d/light.h"

using namespace VX3D;
using namespace VXMISC;

TEST(Light, SetupsOverwriteTheirMembers)
{
	// All twelve components differ, so swapped colours would fail the comparisons below.
	const CRGBA a(1, 2, 3, 4), d(5, 6, 7, 8), s(9, 10, 11, 12);
	const CVector pos(1.f, 2.f, 3.f), dir(0.f, 0.f, -1.f);
	CLight light;
	light.setupSpotLight(a, d, s, pos, dir, 2.f, 0.5f, 3.f, 4.f, 5.f);
	EXPECT_EQ(light.Type, CLight::SpotLight);
	EXPECT_EQ(light.SpotExponent, 2.f);
	EXPECT_EQ(light.SpotCutoff, 0.5f);
	EXPECT_EQ(light.AttQuadratic, 5.f);

	light.setupPointLight(a, d, s, pos, dir, 1.f, 0.f, 0.f);
	EXPECT_EQ(light.Type, CLight::PointLight);
	EXPECT_EQ(light.Position, pos);
	EXPECT_EQ(light.Direction, dir);
	EXPECT_EQ(light.SpotExponent, 0.f);
	EXPECT_EQ(light.SpotCutoff, 0.f);

	// Gives the directional setup a position, spot values and attenuation to clear.
	light.setupSpotLight(a, d, s, pos, dir, 2.f, 0.5f, 3.f, 4.f, 5.f);
	light.setupDirectional(a, d, s, dir);
	EXPECT_EQ(light.Type, CLight::DirectionalLight);
	EXPECT_EQ(light.AmbientColor, a);
	EXPECT_EQ(light.DiffuseColor, d);
	EXPECT_EQ(light.SpecularColor, s);
	EXPECT_EQ(light.Position, CVector(0.f, 0.f, 0.f));
	EXPECT_EQ(light.SpotExponent, 0.f);
	EXPECT_EQ(light.SpotCutoff, 0.f);
	EXPECT_EQ(light.AttConstant, 1.f);
	EXPECT_EQ(light.AttLinear, 0.f);
	EXPECT_EQ(light.AttQuadratic, 0.f);
}

TEST(Light, SpotExponent)
{
	CLight light;
	light.setupSpotExponent(float(M_PI / 3));
	// The exponent makes cos(angle) raised to it equal 0.9: cos 60° is 0.5, and 0.5^0.152 is about
	// 0.9.
	EXPECT_NEAR(light.SpotExponent, std::log(0.9) / std::log(0.5), 1e-4);
	EXPECT_NEAR(light.SpotExponent, 0.152, 1e-3);
	// No angle divides by 0.0001: a negative exponent, kept for the lights made so far.
	light.setupSpotExponent(0.f);
	EXPECT_NEAR(light.SpotExponent, -1053.6, 0.1);
}

TEST(Light, Attenuation)
{
	struct Case
	{
		// Quadratic is 10 / (k * End)^2: for 2 and 10, k is 1.4, giving 10 / 14^2.
		float Begin, End, Quadratic;
	};
	// k = 2 past half way, 1 + 2 begin / end below, 1 without a begin.
	const Case cases[] = {{6.f, 10.f, 10.f / 400.f}, {2.f, 10.f, 10.f / 196.f}, {0.f, 10.f, 10.f / 100.f}};
	CLight light;
	for (const Case& c : cases)
	{
		light.setupAttenuation(c.Begin, c.End);
		EXPECT_EQ(light.AttConstant, 1.f);
		EXPECT_EQ(light.AttLinear, 0.f);
		EXPECT_NEAR(light.AttQuadratic, c.Quadratic, 1e-6) << c.Begin;
	}
	// A zero end gives a huge constant term instead of a division by zero.
	light.setupAttenuation(1.f, 0.f);
	EXPECT_EQ(light.AttConstant, 1000000.f);
	EXPECT_EQ(light.AttQuadratic, 0.f);
	light.setupAttenuation(2.f, 10.f);
	light.clearAttenuation();
	EXPECT_EQ(light.AttConstant, 1.f);
	EXPECT_EQ(light.AttLinear, 0.f);
	EXPECT_EQ(light.AttQuadratic, 0.f);
}
