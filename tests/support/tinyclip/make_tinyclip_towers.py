"""Writes tiny TinyCLIP-shaped TorchScript towers with random weights.

    /usr/bin/python3 make_tinyclip_towers.py write OUT_FOLDER
    /usr/bin/python3 make_tinyclip_towers.py forward TOWER INPUT.json [TOWER INPUT.json ...]
    /usr/bin/python3 make_tinyclip_towers.py time image|text TOWER REPEATS

The second form is the tests' reference: each tower's forward on its input
({"shape": [...], "type": "float32" | "int32" | "int64", "values": [...]}),
printed as one JSON array of flat output lists. The third is the benchmarks'
baseline: the tower's bare forward on a ready input, with the runner's
thread settings, as {"p50_ms", "p95_ms"}.

The towers have the model's shape at a toy width: the image tower embeds
16 x 16 patches of a [1, 3, 224, 224] float picture, adds a class token and
positions, runs one pre-norm transformer block (LayerNorm, attention, GELU
MLP) and projects the class token to 512 values; the text tower embeds 77
token ids, runs one causal block and projects the row of the largest id (the
end-of-text token) to 512 values. Failure variants beside them: two outputs,
a dict of outputs, 511 values, all zeros, and a tower that wants another input
rank. Nothing here is a published model; the weights are seeded noise.
"""

import json
import os
import sys
import time

import torch
from torch import nn

WIDTH = 32
HEADS = 2
PATCH = 16
SIZE = 224
CONTEXT = 77
VOCABULARY = 64
DIMENSION = 512


class Block(nn.Module):
    def __init__(self, causal: bool):
        super().__init__()
        self.causal = causal
        self.heads = HEADS
        self.norm1 = nn.LayerNorm(WIDTH)
        self.qkv = nn.Linear(WIDTH, 3 * WIDTH)
        self.out = nn.Linear(WIDTH, WIDTH)
        self.norm2 = nn.LayerNorm(WIDTH)
        self.fc = nn.Linear(WIDTH, 4 * WIDTH)
        self.proj = nn.Linear(4 * WIDTH, WIDTH)

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        n, length, width = x.shape
        q, k, v = self.qkv(self.norm1(x)).chunk(3, dim=-1)
        head = width // self.heads
        q = q.reshape(n, length, self.heads, head).transpose(1, 2)
        k = k.reshape(n, length, self.heads, head).transpose(1, 2)
        v = v.reshape(n, length, self.heads, head).transpose(1, 2)
        scores = torch.matmul(q, k.transpose(-2, -1)) / (head ** 0.5)
        if self.causal:
            mask = torch.triu(torch.ones(length, length, dtype=torch.bool), diagonal=1)
            scores = scores.masked_fill(mask, float("-inf"))
        attended = torch.matmul(scores.softmax(dim=-1), v).transpose(1, 2).reshape(n, length, width)
        x = x + self.out(attended)
        return x + self.proj(nn.functional.gelu(self.fc(self.norm2(x))))


class ImageTower(nn.Module):
    def __init__(self, dimension: int = DIMENSION):
        super().__init__()
        self.patches = nn.Conv2d(3, WIDTH, kernel_size=PATCH, stride=PATCH, bias=False)
        self.cls = nn.Parameter(torch.randn(1, 1, WIDTH) * 0.5)
        self.positions = nn.Parameter(torch.randn(1, (SIZE // PATCH) ** 2 + 1, WIDTH) * 0.1)
        self.pre = nn.LayerNorm(WIDTH)
        self.block = Block(False)
        self.post = nn.LayerNorm(WIDTH)
        self.projection = nn.Parameter(torch.randn(WIDTH, dimension) * 0.2)

    def embed(self, pixels: torch.Tensor) -> torch.Tensor:
        x = self.patches(pixels).flatten(2).transpose(1, 2)
        x = torch.cat([self.cls.expand(x.shape[0], 1, x.shape[2]), x], dim=1) + self.positions
        x = self.block(self.pre(x))
        return torch.matmul(self.post(x[:, 0]), self.projection)

    def forward(self, pixels: torch.Tensor) -> torch.Tensor:
        return self.embed(pixels)


class TextTower(nn.Module):
    def __init__(self):
        super().__init__()
        self.tokens = nn.Embedding(VOCABULARY, WIDTH)
        self.positions = nn.Parameter(torch.randn(CONTEXT, WIDTH) * 0.1)
        self.block = Block(True)
        self.post = nn.LayerNorm(WIDTH)
        self.projection = nn.Parameter(torch.randn(WIDTH, DIMENSION) * 0.2)

    def embed(self, ids: torch.Tensor) -> torch.Tensor:
        ids = ids.long()
        x = self.post(self.block(self.tokens(ids) + self.positions))
        pooled = x[torch.arange(x.shape[0]), ids.argmax(dim=-1)]
        return torch.matmul(pooled, self.projection)

    def forward(self, ids: torch.Tensor) -> torch.Tensor:
        return self.embed(ids)


class TwoOutputs(ImageTower):
    def forward(self, pixels: torch.Tensor):
        e = self.embed(pixels)
        return e, e * 2.0


class DictOutputs(TextTower):
    def forward(self, ids: torch.Tensor):
        e = self.embed(ids)
        return {"text_embeds": e, "pooled": e + 1.0}


class AllZeros(ImageTower):
    def forward(self, pixels: torch.Tensor) -> torch.Tensor:
        return self.embed(pixels) * 0.0


class PatchTokensInput(ImageTower):
    # Wants patch tokens [1, tokens, width]: a picture's four dimensions fail.
    def forward(self, pixels: torch.Tensor) -> torch.Tensor:
        x = pixels.permute(0, 2, 1) + self.positions[:, 1:, :]
        return torch.matmul(self.post(x[:, 0]), self.projection)


def write(out: str) -> int:
    os.makedirs(out, exist_ok=True)
    torch.manual_seed(4049)
    towers = {
        "image.pt": ImageTower(),
        "text.pt": TextTower(),
        "image-two-outputs.pt": TwoOutputs(),
        "text-dict-outputs.pt": DictOutputs(),
        "image-511.pt": ImageTower(511),
        "image-zeros.pt": AllZeros(),
        "image-patch-tokens.pt": PatchTokensInput(),
    }
    for name, tower in towers.items():
        scripted = torch.jit.script(tower.eval())
        # A partial file of this process alone: a second run of the same
        # build writes the same towers at the same time.
        partial = os.path.join(out, "%s.%d.partial" % (name, os.getpid()))
        scripted.save(partial)
        os.replace(partial, os.path.join(out, name))
    return 0


def forward(pairs: list) -> int:
    types = {"float32": torch.float32, "int32": torch.int32, "int64": torch.int64}
    results = []
    with torch.inference_mode():
        for tower, path in zip(pairs[0::2], pairs[1::2]):
            with open(path) as f:
                spec = json.load(f)
            tensor = torch.tensor(spec["values"], dtype=types[spec["type"]]).reshape(spec["shape"])
            output = torch.jit.load(tower).eval()(tensor)
            results.append(output.float().flatten().tolist())
    print(json.dumps(results))
    return 0


def time_forward(kind: str, tower: str, repeats: int) -> int:
    torch.set_num_threads(2)  # as tovrin-torchscript-runner
    torch.set_num_interop_threads(1)
    module = torch.jit.load(tower).eval()
    if kind == "image":
        tensor = torch.zeros(1, 3, 224, 224)
    else:
        tensor = torch.zeros(1, CONTEXT, dtype=torch.int32)
    samples = []
    with torch.inference_mode():
        module(tensor)  # warm-up
        for _ in range(repeats):
            start = time.perf_counter()
            module(tensor).float().contiguous()
            samples.append((time.perf_counter() - start) * 1e3)
    samples.sort()
    pick = lambda p: samples[int(p * (len(samples) - 1))]
    print(json.dumps({"p50_ms": pick(0.5), "p95_ms": pick(0.95)}))
    return 0


def main() -> int:
    if len(sys.argv) == 5 and sys.argv[1] == "time":
        return time_forward(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    torch.set_num_threads(1)
    if len(sys.argv) == 3 and sys.argv[1] == "write":
        return write(sys.argv[2])
    if len(sys.argv) >= 4 and sys.argv[1] == "forward" and len(sys.argv) % 2 == 0:
        return forward(sys.argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
