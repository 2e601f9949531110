// Doubles of the particle tests: bound objects that record what their located tells them, a
// renderer, an emitter, a force and a zone, constant schemes, and a fixture that restores the
// process-wide values of the step.
#ifndef VX3D_TEST_PS_DOUBLES_H
#define VX3D_TEST_PS_DOUBLES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_emitter.h"
#include "vyx/3d/ps_force.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/ps_zone.h"
#include "vyx/misc/debug.h"

namespace VX3DTEST
{

using namespace VX3D;
using VXMISC::CVector;

// What a bound object was told, in order ("new 2" = newElement while the owner held 2, ...).
struct CCallLog
{
	std::vector<std::string> Calls;
	void add(const std::string& s) { Calls.push_back(s); }
};

// A bound object of any kind with one per-particle table that must stay aligned with its owner.
template <class TBase> class CRecording : public TBase
{
public:
	// The destroyed flag belongs to the caller and must outlive this object, because the
	// destructor writes through it. Both pointers may be null, which turns off the log or the
	// report.
	explicit CRecording(CCallLog* log = nullptr, bool* destroyed = nullptr) : Log(log), Destroyed(destroyed) {}
	~CRecording() override
	{
		if (Destroyed)
			*Destroyed = true;
	}
	std::string getClassName() override { return "CRecording"; }
	void step(TPSProcessPass pass) override
	{
		// The hook runs before the pass is recorded, so a callback that reads Steps sees the
		// earlier passes and not the current one.
		if (OnStep)
			OnStep();
		Steps.push_back(pass);
		// The process-wide step values are sampled at each call. Steps and these three vectors
		// grow together, so entry k of each belongs to the same call.
		StepTimes.push_back(CParticleSystem::StepEllapsedTime);
		InvFrameTimes.push_back(CParticleSystem::InvFrameTime);
		RealTimes.push_back(CParticleSystem::RealEllapsedTime);
	}
	void newElement(const CPSEmitterState& info) override
	{
		record("new " + std::to_string(this->_Owner ? this->_Owner->getSize() : 0));
		// Each new row is tagged with the owner's size at the call plus TagBase. With 2 particles
		// held and a TagBase of 100, the tag is 102, which lets a test follow a row when deletions
		// move it.
		Tags.insert(this->_Owner ? float(this->_Owner->getSize()) + TagBase : TagBase);
		LastState = info;
		TBase::newElement(info);
	}
	void deleteElement(uint32 index) override
	{
		record("delete " + std::to_string(index));
		// The row goes at the same index as the owner's particle. Without this, Tags would keep a
		// row for a dead particle and later indices would no longer match.
		Tags.remove(index);
		TBase::deleteElement(index);
	}
	void deleteElement(uint32 index, TAnimationTime t) override
	{
		record("delete " + std::to_string(index) + " after " + std::to_string(t));
		// The call names CPSLocatedBindable because the bases in this header that override the
		// one-argument deleteElement hide this overload, so TBase::deleteElement(index, t) would
		// not compile for them.
		CPSLocatedBindable::deleteElement(index, t);
	}
	void resize(uint32 size) override
	{
		record("resize " + std::to_string(size));
		Tags.resize(size);
		TBase::resize(size);
	}
	void releaseAllRef() override
	{
		record("releaseAllRef");
		TBase::releaseAllRef();
	}
	bool usesUserSysCoord() const override { return UsesUserBasis; }

	// A null log is allowed: the call strings are then dropped, while Tags, Steps and LastState
	// are still kept.
	void record(const std::string& s)
	{
		if (Log)
			Log->add(s);
	}

	CCallLog* Log;
	bool* Destroyed;
	std::function<void()> OnStep;
	bool UsesUserBasis = false;
	float TagBase = 0.f;
	CPSAttrib<float> Tags;
	CPSEmitterState LastState;
	std::vector<TPSProcessPass> Steps;
	std::vector<float> StepTimes, InvFrameTimes, RealTimes;
};

// The plain bindable base, made concrete.
class CBindableBase : public CPSLocatedBindable
{
public:
	// The type and priority are those of a light, so code that sorts or selects bound objects by
	// either one treats this double as a light, although its step does nothing.
	uint32 getType() const override { return PSBindableLight; }
	uint32 getPriority() const override { return PSLightPriority; }
	void step(TPSProcessPass) override {}
	void newElement(const CPSEmitterState&) override {}
	void deleteElement(uint32) override {}
	void resize(uint32) override {}
};
typedef CRecording<CBindableBase> CRecordingBindable;

class CRendererBase : public CPSParticle
{
public:
	// One flag answers both questions, so exactly one of opaque and transparent is true at a time.
	// Tests switch the pass a renderer belongs to by changing Opaque.
	bool hasOpaqueFaces() override { return Opaque; }
	bool hasTransparentFaces() override { return !Opaque; }
	bool hasLightableFaces() override { return false; }
	bool supportGlobalColorLighting() const override { return false; }
	float getZBias() const override { return 0.f; }
	// The estimate is two triangles per particle the owner can hold, not per particle alive: a
	// maximum of 100 gives 200 even when empty. An unbound renderer asks for 0.
	uint32 getNumWantedTris() const override { return _Owner ? _Owner->getMaxSize() * 2 : 0; }
	void draw(bool) override {}
	void step(TPSProcessPass) override {}
	void newElement(const CPSEmitterState&) override {}
	void deleteElement(uint32) override {}
	void resize(uint32) override {}
	bool Opaque = true;
};
typedef CRecording<CRendererBase> CRecordingRenderer;

// An emitter whose regular emission posts Count requests per instance and step.
class CEmitterBase : public CPSEmitter
{
public:
	// Instances below first are left out. With 4 particles, first = 2 and Count = 3, six requests
	// are posted, each at its instance's position with no speed and a time offset of 0. With the
	// default Count of 0 nothing is posted.
	void computeSpawns(uint32 first) override
	{
		if (!_EmittedType)
			return;
		for (uint32 k = first; k < _Owner->getSize(); ++k)
			for (uint32 n = 0; n < Count; ++n)
				_EmittedType->postNewElement(_Owner->getPos()[k], CVector(0, 0, 0), *_Owner, k, PSSystemMatrix, 0.f);
	}
	// The request is noted and no particle is made, so a test can check what was asked for without
	// a target.
	void singleEmit(uint32 index, uint32 quantity) override { SingleEmits.push_back({index, quantity}); }
	void emit(const CVector& srcPos, uint32, CVector& pos, CVector& speed) override
	{
		pos = srcPos;
		speed = CVector(0, 0, 0);
	}
	uint32 Count = 0;
	std::vector<std::pair<uint32, uint32>> SingleEmits;
};
typedef CRecording<CEmitterBase> CRecordingEmitter;

class CForceBase : public CPSForce
{
public:
	void computeForces(CPSLocated&) override {}
	void step(TPSProcessPass) override {}
	void newElement(const CPSEmitterState&) override {}
	void deleteElement(uint32) override {}
	void resize(uint32) override {}
};
typedef CRecording<CForceBase> CRecordingForce;

// A zone that reports the collisions it is given, for the particles from the first index asked.
class CScriptedZone : public CPSZone
{
public:
	// One scripted collision: the particle it concerns, then the distance, position and speed
	// copied into the collision record.
	struct CHit
	{
		uint32 Index;
		float Dist;
		CVector NewPos, NewSpeed;
	};
	std::string getClassName() override { return "CScriptedZone"; }
	// Hits below first are skipped: with hits for particles 1 and 3 and first = 2, the one for 3
	// is reported. The geometry is not looked at, so the outcome depends on Hits alone.
	void computeCollisions(CPSLocated&, uint32 first, const CVector* before, const CVector* after) override
	{
		Calls.push_back(first);
		// The pointers are kept to be compared with the arrays a caller passes. They are not read
		// here, and the arrays may be gone once the call returns.
		LastBefore = before;
		LastAfter = after;
		for (const CHit& hit : Hits)
			if (hit.Index >= first)
			{
				CPSCollisionRecord rec;
				rec.Dist = hit.Dist;
				rec.NewPos = hit.NewPos;
				rec.NewSpeed = hit.NewSpeed;
				// The record names this zone as the source, so the zone must stay alive for as
				// long as the record is in use.
				rec.CollisionZone = this;
				CPSLocated::collisionUpdate(rec, hit.Index);
			}
	}
	std::vector<CHit> Hits;
	std::vector<uint32> Calls;
	const CVector* LastBefore = nullptr;
	const CVector* LastAfter = nullptr;
};

// An integrable force that records its integration calls and adds Offset to each position.
class CIntegrableForce : public CForceBase
{
public:
	std::string getClassName() override { return "CIntegrableForce"; }
	bool isIntegrable() const override { return true; }
	void integrate(float date, CPSLocated*, uint32 start, uint32 count, CVector* destPos, CVector*, bool accumulate,
	               uint32, uint32) const override
	{
		// std::to_string prints floats with six decimals, so expected strings must too: date 0.5,
		// start 0 and count 4 with accumulation give "integrate 0.500000 0 4 +".
		Calls.push_back("integrate " + std::to_string(date) + " " + std::to_string(start) + " " +
		                std::to_string(count) + (accumulate ? " +" : ""));
		// The output is indexed from 0 whatever start is: start 5 and count 2 write destPos[0] and
		// destPos[1]. Accumulation adds to what the caller left there; otherwise the old content
		// is overwritten.
		for (uint32 k = 0; k < count; ++k)
			destPos[k] = accumulate ? destPos[k] + Offset : Offset;
	}
	void integrateSingle(float startDate, float deltaT, uint32 numStep, const CPSLocated*, uint32 index,
	                     CVector* destPos, bool accumulate, uint32) const override
	{
		Calls.push_back("single " + std::to_string(startDate) + " " + std::to_string(deltaT) + " " +
		                std::to_string(numStep) + " " + std::to_string(index) + (accumulate ? " +" : ""));
		// One position is written per time step, and Offset does not depend on the date, so
		// without accumulation all numStep entries come out equal.
		for (uint32 k = 0; k < numStep; ++k)
			destPos[k] = accumulate ? destPos[k] + Offset : Offset;
	}
	CVector Offset = CVector(0, 0, 0);
	mutable std::vector<std::string> Calls;
};

// An emitter that fires every particle from its source at Speed.
class CFixedEmitter : public CPSEmitter
{
public:
	std::string getClassName() override { return "CFixedEmitter"; }
	void emit(const CVector& srcPos, uint32, CVector& pos, CVector& speed) override
	{
		++Emits;
		pos = srcPos;
		speed = Speed;
	}
	CVector Speed = CVector(0, 0, 0);
	// Counts the particles drawn from emit. It can exceed the requests found in a queue, so tests
	// use it to check how much work was done before any limit on the queue.
	uint32 Emits = 0;
};

// A scheme of per-particle values (the last one repeats), without memory.
template <class T> class CTableScheme : public CPSAttribMaker<T>
{
public:
	explicit CTableScheme(std::vector<T> values) : Values(std::move(values)) {}
	std::string getClassName() override { return "CTableScheme"; }
	// The copy takes the table and the current Makes count with it, so a clone does not start
	// counting from 0.
	CPSAttribMakerBase* clone() const override { return new CTableScheme(*this); }
	void make4(CPSLocated*, uint32 start, void* tab, uint32 stride, uint32 count, uint32) const override
	{
		// Four consecutive slots go to each particle, and stride is the distance between slots,
		// not between particles. With start = 2, slot 5 takes the value of particle 2 + 5 / 4 = 3.
		for (uint32 k = 0; k < 4 * count; ++k)
			*reinterpret_cast<T*>(static_cast<VXMISC::uint8*>(tab) + k * stride) = at(start + k / 4);
	}
	void makeN(CPSLocated*, uint32 start, void* tab, uint32 stride, uint32 count, uint32 n, uint32) const override
	{
		for (uint32 k = 0; k < n * count; ++k)
			*reinterpret_cast<T*>(static_cast<VXMISC::uint8*>(tab) + k * stride) = at(start + k / n);
	}
	void serial(VXMISC::IStream&) override {}
	// Indices past the end are clamped to the last value: {0, 0.5} gives 0.5 for index 5. An empty
	// table gives T() and avoids the wrap of size() - 1.
	T at(uint32 index) const { return Values.empty() ? T() : Values[std::min<size_t>(index, Values.size() - 1)]; }
	T get(CPSLocated*, uint32 index) override { return at(index); }
	T get(const CPSEmitterState&) override { return at(0); }
	void* make(CPSLocated*, uint32 start, void* tab, uint32 stride, uint32 count, bool, uint32, bool) const override
	{
		// Counts the calls of make, not the values written, which shows how a caller splits its
		// particles into batches. The make4 and makeN forms leave it alone.
		++Makes;
		for (uint32 k = 0; k < count; ++k)
			*reinterpret_cast<T*>(static_cast<VXMISC::uint8*>(tab) + k * stride) = at(start + k);
		return tab;
	}
	T getMinValue() const override
	{
		// The branch is chosen at compile time, since min_element needs an ordering that a colour
		// or vector type may lack. Such types get T() as their bound.
		if constexpr (std::is_arithmetic_v<T>)
			return Values.empty() ? T() : *std::min_element(Values.begin(), Values.end());
		else
			return T();
	}
	T getMaxValue() const override
	{
		if constexpr (std::is_arithmetic_v<T>)
			return Values.empty() ? T() : *std::max_element(Values.begin(), Values.end());
		else
			return T();
	}
	std::vector<T> Values;
	mutable uint32 Makes = 0;
};

// A float scheme of one value, without memory.
class CConstantFloat : public CPSAttribMaker<float>
{
public:
	explicit CConstantFloat(float v, bool* destroyed = nullptr) : Value(v), Destroyed(destroyed) {}
	~CConstantFloat() override
	{
		if (Destroyed)
			*Destroyed = true;
	}
	std::string getClassName() override { return "CConstantFloat"; }
	// The clone does not receive the Destroyed pointer, so the flag reports the end of the
	// original and not that of a copy.
	CPSAttribMakerBase* clone() const override { return new CConstantFloat(Value); }
	void make4(CPSLocated*, uint32, void*, uint32, uint32, uint32) const override {}
	void makeN(CPSLocated*, uint32, void*, uint32, uint32, uint32, uint32) const override {}
	void serial(VXMISC::IStream& f) override { f.serial(Value); }
	float get(CPSLocated*, uint32) override { return Value; }
	float get(const CPSEmitterState&) override { return Value; }
	// Nothing is written to tab. The value is to be read through get or getMaxValue.
	void* make(CPSLocated*, uint32, void* tab, uint32, uint32, bool, uint32, bool) const override { return tab; }
	float getMaxValue() const override { return Value; }
	float Value;
	bool* Destroyed;
};

// A colour scheme that gives the colour at its input's tenth.
class CColorRamp : public CPSAttribMaker<CRGBA>
{
public:
	std::string getClassName() override { return "CColorRamp"; }
	CPSAttribMakerBase* clone() const override { return new CColorRamp(*this); }
	void make4(CPSLocated*, uint32, void*, uint32, uint32, uint32) const override {}
	void makeN(CPSLocated*, uint32, void*, uint32, uint32, uint32, uint32) const override {}
	void serial(VXMISC::IStream&) override {}
	CRGBA get(CPSLocated*, uint32) override { return CRGBA::White; }
	CRGBA get(const CPSEmitterState&) override { return CRGBA::White; }
	// The colour is the same for every input. What matters is Inputs, which keeps each value asked
	// for, and that the result differs from the white of the other two get overloads, so a test
	// can tell which path was taken.
	CRGBA get(float input) override
	{
		Inputs.push_back(input);
		return CRGBA(200, 100, 50, 255);
	}
	void* make(CPSLocated*, uint32, void* tab, uint32, uint32, bool, uint32, bool) const override { return tab; }
	std::vector<float> Inputs;
};

// A shape that makes systems from a factory.
class CShapeDouble : public CParticleSystemShape
{
public:
	std::function<CParticleSystem*()> Factory;
	// Without a Factory the result is null, so a test can also play a shape that fails to give a
	// system.
	CParticleSystem* instantiateSystem(CScene*, bool) override { return Factory ? Factory() : nullptr; }
};

// Restores the process-wide values that the particle code and the tests change.
class CPSFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The logs must be initialised first, because the next line uses WarningLog.
		VXMISC::initDebugLogs();
		VXMISC::WarningLog->addDisplayer(&Warnings);
		SavedLoadNames = CParticleSystem::LoadNames;
	}
	void TearDown() override
	{
		// Warnings is a member of the fixture, so it must leave the global log before the fixture
		// is destroyed, or the log would keep a dangling pointer.
		VXMISC::WarningLog->removeDisplayer(&Warnings);
		CParticleSystem::LoadNames = SavedLoadNames;
		CParticleSystem::RealToStepTimeRatio = 1.f;
		CParticleSystem::InsideSimLoop = false;
		CParticleSystem::StepEllapsedTime = CParticleSystem::RealEllapsedTime = 0.f;
		CParticleSystem::InvFrameTime = 0.f;
		CParticleSystem::CurrentModel = nullptr;
		CParticleSystem::particleToRemove().clear();
		// The queued requests are dropped but the buffers themselves stay in the list, where
		// enterSimLoop finds and reuses them in the next test.
		for (auto& b : CParticleSystem::spawnBuffers())
			b->Buffer.clear();
		CPSEmitter::SuppressEmitOnDeath = false;
		CParticleSystem::InsideRemoveLoop = false;
		auto& listed = CParticleSystem::particleRemoveListIndex();
		std::fill(listed.begin(), listed.end(), -1);
		CPSLocated::resetCollisions(0);
	}
	// Enters the simulation loop of ps for a step of dt: the step's values and a spawn buffer per
	// process, as the system's step sets them.
	void enterSimLoop(CParticleSystem& ps, float dt)
	{
		// Setting these values by hand lets a test call a single stage, such as computeSpawns,
		// without running a whole system step.
		CParticleSystem::InsideSimLoop = true;
		CParticleSystem::StepEllapsedTime = CParticleSystem::RealEllapsedTime = dt;
		CParticleSystem::RealToStepTimeRatio = 1.f;
		auto& buffers = CParticleSystem::spawnBuffers();
		// Buffer k serves process k, so the list must be at least as long as the number of
		// processes. It grows and is not shrunk, and entries from earlier tests are reused.
		while (buffers.size() < ps.getNbProcess())
			buffers.push_back(new CPSSpawnBuffer);
		// The limit is taken from the located's maximum at this moment. After a resize of a
		// target, call enterSimLoop again so that its buffer gets the new limit.
		for (uint32 k = 0; k < ps.getNbProcess(); ++k)
			if (ps.getProcess(k)->isLocated())
				buffers[k]->MaxNumSpawns = static_cast<CPSLocated*>(ps.getProcess(k))->getMaxSize();
		auto& listed = CParticleSystem::particleRemoveListIndex();
		if (listed.size() < 65536)
			listed.resize(65536, -1);
	}
	// The requests queued for loc.
	static std::vector<CPSSpawnRequest>& queued(const CPSLocated& loc)
	{
		// The located must be attached and enterSimLoop must have run since, or its index may lie
		// outside the list. The reference is to the live buffer, so tests can also clear it.
		return CParticleSystem::spawnBuffers()[loc.getIndex()]->Buffer;
	}
	// The warnings logged, in order.
	std::vector<std::string> warnings() const
	{
		std::vector<std::string> texts = Warnings.texts();
		for (std::string& t : texts)
			while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
				t.pop_back();
		return texts;
	}

	VXTEST::CRecordingDisplayer Warnings;
	bool SavedLoadNames = false;
};

} // namespace VX3DTEST

#endif
