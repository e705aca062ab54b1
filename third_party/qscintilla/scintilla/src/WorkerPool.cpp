// Scintilla source code edit control
/** @file WorkerPool.cpp
 ** Threads kept for splitting one large job into pieces.
 **/
// The License.txt file describes the conditions under which this software may be distributed.

#include <cstddef>

#include <algorithm>

#include <condition_variable>
#include <exception>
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
// One job at a time: a second caller waits for the first to finish.
class WorkerPool {
public:
	WorkerPool() {
		try {
			const size_t workers = Cores() - 1;
			for (size_t i = 0; i < workers; i++)
				threads.emplace_back(&WorkerPool::Work, this);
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
		wake.notify_all();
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
				job = {piece, context, pieces, 0, 0};
				posted = true;
			}
		} catch (const std::system_error &) {
		}
		if (!posted) {
			for (size_t i = 0; i < pieces; i++)
				piece(context, i);
			return;
		}
		wake.notify_all();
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
	};
	std::mutex mutex;
	std::condition_variable wake;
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

	void Work() noexcept {
		std::unique_lock<std::mutex> lock(mutex);
		for (;;) {
			wake.wait(lock, [this] { return stopping || (job.piece && (job.next < job.pieces)); });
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

WorkerPool *Pool() noexcept {
	try {
		static WorkerPool pool;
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
