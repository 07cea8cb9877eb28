"""Answers held back: an agent with a delay sends each answer that much later
than the request came (a slow or overloaded switch). The main loop runs the
held answers when they fall due."""

import heapq
import itertools
import time


class HeldAnswers:
    def __init__(self, clock=time.monotonic):
        self.clock = clock
        self.heap = []
        self.order = itertools.count()

    def hold(self, seconds, send):
        """Runs send() seconds from now."""
        heapq.heappush(self.heap, (self.clock() + seconds, next(self.order), send))

    def run_due(self):
        """Sends what is due; the seconds until the next (None: nothing held)."""
        while self.heap:
            due, _, send = self.heap[0]
            now = self.clock()
            if due > now:
                return due - now
            heapq.heappop(self.heap)
            send()
        return None
