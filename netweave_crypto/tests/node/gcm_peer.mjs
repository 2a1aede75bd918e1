// Node's own AES-256-GCM, for the encryption pipe's tests. One call a run:
//   seal KEY NONCE AAD PLAIN   prints ciphertext and tag, in hex
//   open KEY NONCE AAD SEALED  prints the plaintext in hex, or exits 1
// Every argument is hex; SEALED is the ciphertext followed by the tag.
import { createCipheriv, createDecipheriv } from 'node:crypto';

const [mode, keyHex, nonceHex, aadHex, dataHex] = process.argv.slice(2);
const key = Buffer.from(keyHex, 'hex');
const nonce = Buffer.from(nonceHex, 'hex');
const aad = Buffer.from(aadHex, 'hex');
const data = Buffer.from(dataHex ?? '', 'hex');

if (mode === 'seal') {
  const cipher = createCipheriv('aes-256-gcm', key, nonce, { authTagLength: 16 });
  cipher.setAAD(aad);
  const out = Buffer.concat([cipher.update(data), cipher.final(), cipher.getAuthTag()]);
  process.stdout.write(out.toString('hex') + '\n');
} else if (mode === 'open') {
  const decipher = createDecipheriv('aes-256-gcm', key, nonce, { authTagLength: 16 });
  decipher.setAAD(aad);
  decipher.setAuthTag(data.subarray(data.length - 16));
  try {
    const out = Buffer.concat([decipher.update(data.subarray(0, data.length - 16)), decipher.final()]);
    process.stdout.write(out.toString('hex') + '\n');
  } catch {
    process.exit(1);
  }
} else {
  process.exit(2);
}
