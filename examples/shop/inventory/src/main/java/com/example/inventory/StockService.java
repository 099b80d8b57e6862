package com.example.inventory;

import com.mongodb.client.ClientSession;
import com.mongodb.client.MongoClient;
import com.mongodb.client.MongoCollection;
import com.mongodb.client.model.Filters;
import com.mongodb.client.model.IndexOptions;
import com.mongodb.client.model.Indexes;
import com.mongodb.client.model.Updates;
import org.bson.Document;

public class StockService {
    private final MongoClient client;
    private final MongoCollection<Document> stock;

    public StockService(MongoClient client) {
        this.client = client;
        this.stock = client.getDatabase("shop").getCollection("stock");
        stock.createIndex(Indexes.ascending("sku"), new IndexOptions().unique(true));
    }

    public void reserve(String sku, int quantity) {
        ClientSession session = client.startSession();
        session.startTransaction();
        stock.updateOne(session, Filters.eq("sku", sku), Updates.inc("available", -quantity));
        session.commitTransaction();
    }

    public long available(String sku) {
        Document item = stock.find(Filters.eq("sku", sku)).first();
        return item == null ? 0 : item.getInteger("available");
    }

    public void watchStock() {
        stock.watch().forEach(change -> System.out.println(change));
    }
}
