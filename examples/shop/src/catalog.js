const { client } = require('./db');

const products = client.db('shop').collection('products');

async function findByCategory(category) {
  return products.find({ category }).sort({ name: 1 }).toArray();
}

// Price bands and top sellers in one round trip.
async function storefrontSummary() {
  return products
    .aggregate([
      {
        $facet: {
          bands: [{ $bucket: { groupBy: '$price', boundaries: [0, 10, 50, 100] } }],
          top: [{ $sort: { sold: -1 } }, { $limit: 5 }],
        },
      },
    ])
    .toArray();
}

async function ensureIndexes() {
  await products.createIndex({ sku: 1 }, { unique: true });
  await products.createIndex({ name: 'text', description: 'text' });
}

module.exports = { findByCategory, storefrontSummary, ensureIndexes };
