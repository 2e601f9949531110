// A particle system loaded from its .ps bytes and animated through its scene model: one located
// of 10,000 particles fed by a regular emitter and braked by a fluid friction, with constant
// blenders for the life, the mass, the emission period and the emission count. Reports particles
// stepped per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_int.h"
#include "vyx/3d/ps_isotropic_force.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Particles of every located (the system's own count only sees those that are drawn).
uint32 particleCount(CParticleSystem& ps)
{
	uint32 n = 0;
	for (uint32 k = 0; k < ps.getNbProcess(); ++k)
		if (ps.getProcess(k)->isLocated())
			n += static_cast<CPSLocated*>(ps.getProcess(k))->getSize();
	return n;
}

void registerOnce()
{
	static const bool done = []
	{
		registerSerial3d();
		CScene::registerBasics();
		return true;
	}();
	(void)done;
}

// The .ps bytes: a source particle emitting 500 particles every 0.05 s into a located of 10,000
// that lives 1 s.
std::string psFile()
{
	CParticleSystem ps;
	auto* source = new CPSLocated;
	auto* cloud = new CPSLocated;
	ps.attach(source);
	ps.attach(cloud);
	source->resize(1);
	cloud->resize(10000);
	cloud->setLifeScheme(new CPSFloatBlender(1.f, 1.f));
	cloud->setMassScheme(new CPSFloatBlender(2.f, 2.f));
	auto* emitter = new CPSEmitterOmni;
	source->bind(emitter);
	emitter->setEmittedType(cloud);
	emitter->setEmissionType(CPSEmitter::regular);
	emitter->setPeriodScheme(new CPSFloatBlender(0.05f, 0.05f));
	emitter->setGenNbScheme(new CPSUIntBlender(500, 500));
	emitter->setSpeedInheritanceFactor(0.f);
	auto* friction = new CPSFluidFriction(0.5f);
	source->bind(friction);
	friction->attachTarget(cloud);
	source->newElement(CVector(0, 0, 0));
	CParticleSystemShape shape;
	shape.buildFromPS(ps);
	CMemStream out;
	CShapeStream(&shape).serial(out);
	return std::string(reinterpret_cast<const char*>(out.buffer()), out.length());
}

void BM_ParticleSystemStep(benchmark::State& state)
{
	registerOnce();
	const std::string bytes = psFile();
	CMemStream in(true);
	in.fillFrom(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
	CShapeStream envelope;
	envelope.serial(in);
	CSmartPtr<IShape> shape = envelope.getShapePointer();
	CScene scene(false);
	scene.initDefaultRoots();
	auto* model = dynamic_cast<CParticleSystemModel*>(shape->createInstance(scene));
	if (!model)
	{
		state.SkipWithError("no particle-system model");
		return;
	}
	model->enableAutoGetEllapsedTime(false);
	model->setEllapsedTime(0.02f);
	model->forceInstantiate();
	// Until the cloud is full.
	for (int k = 0; k < 60; ++k)
		model->doAnimate();
	uint64 stepped = 0;
	for (auto _ : state)
	{
		model->doAnimate();
		stepped += particleCount(*model->getPS());
	}
	state.counters["particles"] = double(particleCount(*model->getPS()));
	state.counters["particles/s"] = benchmark::Counter(double(stepped), benchmark::Counter::kIsRate);
	scene.deleteModel(model);
	scene.release();
}
BENCHMARK(BM_ParticleSystemStep)->Unit(benchmark::kMicrosecond);

} // namespace
