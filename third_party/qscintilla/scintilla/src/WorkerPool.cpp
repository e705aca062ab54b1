// Scintilla source code edit control
/** @file WorkerPool.cpp
 ** Threads kept for splitting one large job into pieces.
 **/
// The License.txt file describes the conditions under which this software may be distributed.

#include <cstddef>

#include <algorithm>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "WorkerPool.h"

using namespace Scintilla;

namespace {

// The cores this process may run on: one thread for each of them, the caller's among them.
size_t Cores() noexcept {
#if defined(__linux__)
	cpu_set_t set;
	if (sched_getaffinity(0, sizeof(set), &set) == 0)
		return std::clamp<size_t>(CPU_COUNT(&set), 1, 64);
#endif
	return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 64);
}

// Starting threads for each job cost a key its time and could fail half way; these wait between jobs.
// One job at a time: a second caller waits for the first to finish. A job of few pieces wakes the
// first threads only, each waiting on its own: a key's moves were measured slower where they woke
// threads that had waited long (on cores long idle) than with a pool of three.
class WorkerPool {
public:
	explicit WorkerPool(size_t workers) {
		try {
			wakes.reset(new std::condition_variable[workers]);
			for (size_t i = 0; i < workers; i++)
				threads.emplace_back(&WorkerPool::Work, this, i);
		} catch (const std::system_error &) {
			// Fewer threads, or none: the pieces they would take run on the caller.
		} catch (const std::bad_alloc &) {
		}
	}
	~WorkerPool() {
		{
			std::lock_guard<std::mutex> lock(mutex);
			stopping = true;
		}
		for (size_t i = 0; i < threads.size(); i++)
			wakes[i].notify_all();
		for (std::thread &thread : threads)
			thread.join();
	}
	WorkerPool(const WorkerPool &) = delete;
	WorkerPool &operator=(const WorkerPool &) = delete;

	size_t Threads() const noexcept {
		return threads.size();
	}

	void Run(PieceFunction piece, void *context, size_t pieces) noexcept {
		bool posted = false;
		try {
			std::unique_lock<std::mutex> lock(mutex);
			jobDone.wait(lock, [this] { return job.piece == nullptr; });
			if (!threads.empty() && (pieces > 1)) {
				job = {piece, context, pieces, 0, 0, std::min(pieces - 1, threads.size())};
				posted = true;
			}
		} catch (const std::system_error &) {
		}
		if (!posted) {
			for (size_t i = 0; i < pieces; i++)
				piece(context, i);
			return;
		}
		for (size_t i = 0; i < job.helpers; i++)
			wakes[i].notify_one();
		// The caller takes pieces too, so the job finishes even if no worker wakes.
		for (;;) {
			size_t taken;
			{
				std::lock_guard<std::mutex> lock(mutex);
				if (job.next >= job.pieces)
					break;
				taken = job.next++;
			}
			piece(context, taken);
			Finished();
		}
		std::unique_lock<std::mutex> lock(mutex);
		pieceDone.wait(lock, [this] { return job.finished == job.pieces; });
		job = Job();
		lock.unlock();
		jobDone.notify_all();
	}

private:
	struct Job {
		PieceFunction piece = nullptr;
		void *context = nullptr;
		size_t pieces = 0;
		size_t next = 0;
		size_t finished = 0;
		size_t helpers = 0;	// the threads that take pieces: the first ones
	};
	std::mutex mutex;
	std::unique_ptr<std::condition_variable[]> wakes;	// one for each thread
	std::condition_variable pieceDone;
	std::condition_variable jobDone;
	Job job;
	bool stopping = false;
	std::vector<std::thread> threads;

	void Finished() noexcept {
		bool all;
		{
			std::lock_guard<std::mutex> lock(mutex);
			all = ++job.finished == job.pieces;
		}
		if (all)
			pieceDone.notify_all();
	}

	void Work(size_t index) noexcept {
		std::unique_lock<std::mutex> lock(mutex);
		for (;;) {
			wakes[index].wait(lock, [this, index] {
				return stopping || (job.piece && (job.next < job.pieces) && (index < job.helpers));
			});
			if (stopping)
				return;
			const size_t taken = job.next++;
			const Job running = job;
			lock.unlock();
			running.piece(running.context, taken);
			Finished();
			lock.lock();
		}
	}
};

// A thread for every core the process may run on but the caller's.
WorkerPool *Pool() noexcept {
	try {
		static WorkerPool pool(Cores() - 1);
		return &pool;
	} catch (...) {
		return nullptr;
	}
}

}

void Scintilla::RunPieces(PieceFunction piece, void *context, size_t pieces) noexcept {
	WorkerPool *pool = Pool();
	if (pool) {
		pool->Run(piece, context, pieces);
	} else {
		for (size_t i = 0; i < pieces; i++)
			piece(context, i);
	}
}

size_t Scintilla::PiecesAtOnce() noexcept {
	WorkerPool *pool = Pool();
	return 1 + (pool ? pool->Threads() : 0);
}
